// Uploads to an SFTP server: the one synchronisation (net/uSync.h) over the SFTP target
// (net/uSFTPTarget.h), with the same rules as FTP: a file goes up when the server lacks it, holds
// an older copy or one of another size, under a temporary name, verified, and only then under
// its real name (S1); leftovers are cleaned only where the journal proves them ours (S2).
#pragma once

#include <string>

#include "diag/uLogger.h"
#include "net/uSFTPTarget.h"
#include "net/uSync.h"

// Uploads the files of local (a folder ending in a separator, or one file) into remoteFolder of
// the server settings name, with the attempts of policy. An unknown or changed host key, a
// refused log-in and unusable settings end it at once. logger and report may be null. True when
// the last attempt ended without failure; no exception leaves it.
bool SyncSFTP(const std::string& local, const std::string& remoteFolder,
              const TSFTPSettings& settings, const TSyncPolicy& policy, TLogger* logger,
              TSyncFTPReport* report = nullptr);
