/*
 * Runs one SFTP synchronisation. SyncSFTP turns the settings into an endpoint and starts the
 * transfer journal; a failure of either counts as one failed attempt and returns false without
 * connecting. Otherwise UploadAttempts builds the main target and a pool of further connections,
 * and RunAttempts repeats a step that connects and uploads the tree, each followed by a close
 * step. All logging goes through one serial logger because several connections log at once.
 */
#include "net/uSFTP.h"

#include <memory>

#include "files/uFiles.h"
#include "files/uJournal.h"
#include "net/uUploadLanes.h"
#include "platform/Paths.h"

namespace {

void Log(TLogger* logger, const std::string& text, TMessageLevel level) {
  if (logger != nullptr) logger->Add(text, level);
}

// The uploads of one Copy over the SFTP target and its further connections.
bool UploadAttempts(const std::string& local, const std::string& remoteFolder,
                    const platform::SftpEndpoint& endpoint, const TSyncPolicy& policy,
                    TTransferJournal& journal, TLogger* logger, TSyncFTPReport& report) {
  TSFTPTarget target(endpoint);
  // The main target is one of the Connections, so the pool gets the rest: Connections 4 gives
  // three further connections, each a new TSFTPTarget over its own copy of endpoint.
  TUploadLanes lanes([endpoint] { return std::make_unique<TSFTPTarget>(endpoint); },
                     policy.Connections - 1, logger);
  TUploadJob job(target, journal, logger, report, policy);
  job.Lanes = &lanes;
  const auto once = [&] {
    target.Open();
    Log(logger, "Connected " + target.Identity(), mlInformation);
    UploadTree(job, local, remoteFolder, false);
  };
  // The further connections are closed before the main one, and the close step follows each
  // attempt.
  const auto close = [&] {
    lanes.Close();
    Log(logger, "Disconnect", mlInformation);
    target.Close();
  };
  return RunAttempts(policy, once, close, logger, report);
}

}  // namespace

bool SyncSFTP(const std::string& local, const std::string& remoteFolder,
              const TSFTPSettings& settings, const TSyncPolicy& policy, TLogger* logger,
              TSyncFTPReport* report) {
  TSyncFTPReport ownReport;
  TSyncFTPReport& result = report != nullptr ? *report : ownReport;
  // A caller's report is reset too, so its counts and last error describe only this run.
  result = TSyncFTPReport();
  // Uploads log from several connections at once.
  TSerialLogger serial(logger);
  logger = &serial;
  // An empty local path returns false and counts no failed attempt.
  if (local.empty()) return false;
  ClearTargetCancel();
  std::string error;
  platform::SftpEndpoint endpoint;
  try {
    endpoint = SftpEndpointOf(settings);
  } catch (const ETargetError& e) {
    error = e.what();
  }
  TTransferJournal journal(policy.JournalFolder.empty() ? UserDataFolder() : policy.JournalFolder);
  // Start may fail without a text, so a message of our own fills the gap; the journal is not
  // started when the endpoint already failed.
  if (error.empty() && !journal.Start(error) && error.empty()) {
    error = "Cannot start the transfer journal.";
  }
  if (!error.empty()) {
    ++result.FailedAttempts;
    result.LastError = error;
    Log(logger, error, mlError);
    return false;
  }
  std::string folder = remoteFolder;
  while (folder.starts_with("/")) folder.erase(0, 1);
  TSyncPolicy sftpPolicy = policy;
  // Only the local copy of the policy is labelled SFTP; the caller's policy is untouched.
  sftpPolicy.Protocol = "SFTP";
  return UploadAttempts(local, folder, endpoint, sftpPolicy, journal, logger, result);
}
