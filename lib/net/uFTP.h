// Bringing a local file or folder and a path on an FTP server into line, in one direction: a
// file is transferred when the other side lacks it, holds an older copy (minute precision, a
// few seconds' tolerance) or a copy of another size. After a transfer the local file takes the
// server's time, so that the next run skips it. A whole connection is retried after a failure.
#pragma once

#include <cstdint>
#include <string>

#include "diag/uLogger.h"
#include "net/uFTPClient.h"
#include "net/uFTPList.h"
#include "net/uSync.h"
#include "platform/Clock.h"

// Direction of a synchronisation.
enum TTg : uint8_t {
  tgDownload,
  tgUpload,
};

// The first item named name. A name that matches exactly wins; otherwise the first that
// matches without regard to case (servers on Windows change the case of names). Null when none.
const TFTPListItem* FindListItem(const TFTPListing& listing, const std::string& name);
// ItemTimeUTC of the item named name, or 0 when there is none.
platform::TDateTime ListItemDate(const TFTPListing& listing, const std::string& name);
// The item's size, or 0 when there is none.
int64_t ListItemSize(const TFTPListing& listing, const std::string& name);

// A server's local time taken as Central European time: less 2 hours from 21 March to
// 31 October of any year (summer time), else less 1 hour.
platform::TDateTime ServerTimeToUTC(platform::TDateTime time);
// The item's modification time in UTC: MLSD times are UTC already, LIST times are the server's
// local time and go through ServerTimeToUTC. 0 stays 0 (no time listed).
platform::TDateTime ItemTimeUTC(const TFTPListItem& item);

// The DOS date and time packed in 32 bits (two-second steps), as a signed number; 0 outside
// the years 1980 to 2107.
int32_t DateTimeToFileDate(platform::TDateTime time);
// Times are compared in two-second steps by this key: the packed date read unsigned (signed, every
// time from 2044 on came before 1980), times before 1980 first and after 2107 last.
uint32_t FileDateOrder(platform::TDateTime time);

// Brings local and remote into line in direction, with up to retries + 1 connections, pauseMs
// apart. A refused log-in, an unusable address and a cancel end it at once. Local ending in "/"
// is a folder (its files, and its subfolders when recursive); else a single file. remote is
// the server's path without the host. logger and report may be null. True when the last
// attempt ended without failure; no exception leaves it.
bool SyncFTP(const std::string& local, const std::string& remote, TFTPClient& client,
             int32_t retries, int32_t pauseMs, TLogger* logger, TTg direction, bool recursive,
             TSyncFTPReport* report = nullptr);
// The same with the attempts, pauses, cleanup bounds and journal folder of policy. Uploads go
// over the FTP target (net/uFTPTarget.h) through the replace protocol (net/uSync.h).
bool SyncFTP(const std::string& local, const std::string& remote, TFTPClient& client,
             const TSyncPolicy& policy, TLogger* logger, TTg direction, bool recursive,
             TSyncFTPReport* report = nullptr);
// Stops the running synchronisation at once (from any thread, e.g. on Ctrl+C): its transfer
// fails and no further attempt is made. The next SyncFTP starts afresh.
void CancelFTPSync();
// One folder level of a connected client downloaded, and its subfolders when recursive.
// Raises EFTPError.
void DownloadFTPFolder(TFTPClient& client, const std::string& localFolder,
                       const std::string& remoteFolder, bool recursive, TLogger* logger);
// Downloads item (of the client's current listing; null: "Item not found.") to localFile when
// that is missing, older or of another size; the old file is backed up first.
void DownloadFile(TFTPClient& client, const TFTPListItem* item, const std::string& localFile,
                  TLogger* logger);
