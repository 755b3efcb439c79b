// Uploads over any target (net/uTarget.h), with the rules that keep the last good copy (S1) and
// never touch what this program did not make (S2): a file goes up only when the target lacks it,
// holds an older copy or one of another size; it is written under a temporary name, verified and
// only then renamed over the old copy (net/uReplace.h); leftovers of earlier runs are cleaned up
// only when the transfer journal proves them ours (net/uCleanup.h). A whole attempt is repeated
// after a failure, with growing pauses that Ctrl+C ends at once (S5, S7).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "diag/uLogger.h"
#include "files/uJournal.h"
#include "net/uTarget.h"
#include "net/uUploadLanes.h"
#include "platform/Clock.h"

// How often and how long a Copy tries, and how much cleanup it may do.
struct TSyncPolicy {
  int32_t Retries = 5;  // attempts after the first
  // The pause before each further attempt; the last one repeats.
  std::vector<int32_t> PausesMs = {10, 2000, 5000, 10000, 20000};
  int32_t CleanupMaxNames = 100;  // per Copy
  int32_t CleanupMaxMs = 60000;   // per Copy
  // Connections at once for the uploads of a folder, where the target allows them: four keep a
  // server busy through the round trips of small files without tripping the usual per-client
  // limits; a server that allows fewer gets fewer.
  int32_t Connections = 4;
  // Where the transfer journal lives; empty: the user data folder.
  std::string JournalFolder;
  // Local files never uploaded, by their paths as the local folder's name and their own name
  // give them (archives whose Pack failed).
  std::set<std::string> SkippedFiles;
  // The sync's name in the log.
  std::string Protocol = "FTP";
};

// How a synchronisation went, for the caller's own report.
struct TSyncFTPReport {
  int32_t FailedAttempts = 0;
  int32_t Warnings = 0;    // things left undone that did not fail the Copy (logged as warnings)
  std::string LastError;   // the message of the last failed attempt (no password in it)
  bool Cancelled = false;  // CancelFTPSync ended it
  bool TimeProbeLeft = false;  // the server would not delete the time probe (logged as a warning)
};

// Runs once up to policy.Retries + 1 times until it ends without an exception, closing after
// each attempt. ETargetError Final and Cancelled end it at once; other errors are logged with
// "(try n / m)" and tried again after the policy's pause, which a cancel cuts short. True when
// the last attempt went through.
bool RunAttempts(const TSyncPolicy& policy, const std::function<void()>& once,
                 const std::function<void()>& close, TLogger* logger, TSyncFTPReport& report);

// What one Copy's uploads share. With Lanes, files go up over several connections at once and
// Logger must be one that several threads may share (TSerialLogger).
struct TUploadJob {
  TUploadJob(TTarget& target, TTransferJournal& journal, TLogger* logger, TSyncFTPReport& report,
             const TSyncPolicy& policy)
      : Target(target),
        Journal(journal),
        Logger(logger),
        Report(report),
        CleanupMaxNames(policy.CleanupMaxNames),
        CleanupMaxTime(std::chrono::milliseconds(policy.CleanupMaxMs)),
        SkippedFiles(policy.SkippedFiles) {}

  TTarget& Target;
  TTransferJournal& Journal;
  TLogger* Logger;
  TSyncFTPReport& Report;
  int32_t CleanupMaxNames;
  // The time cleanup may take in the whole Copy; the uploads between its folders do not count,
  // or a long first upload would leave the leftovers of later folders for good.
  std::chrono::steady_clock::duration CleanupMaxTime;
  std::chrono::steady_clock::duration CleanupSpent{};  // of the folders cleaned before
  std::chrono::steady_clock::time_point CleanupSince;   // the start of the current folder's
  int32_t CleanedNames = 0;
  bool CleanupStopped = false;  // the bound was reached (warned once)
  bool LookAlikeWarned = false;
  bool OwnNamesLeft = false;  // an aside copy the target would not delete
  // This run's names in the journal, by folder: each is written once, whatever the attempts.
  std::map<std::string, std::set<std::string>> JournalledNames;
  TUploadLanes* Lanes = nullptr;  // further connections; none: one at a time over Target
  std::set<std::string> SkippedFiles;  // local paths never uploaded
};

// Uploads localFolder's files (ending with a separator) into remoteFolder ("" the root, else
// ending in "/"), and its subfolders when recursive; or one file (localFolder naming a file) into
// remoteFolder. Raises ETargetError.
void UploadTree(TUploadJob& job, const std::string& local, const std::string& remoteFolder,
                bool recursive);

// The local file's last-write time in UTC; 0 when it cannot be read.
// A file time (100 ns units since 1601) as a UTC date-time; 0 stays 0 (no time kept).
platform::TDateTime FileTimeToUTC(int64_t fileTime);
platform::TDateTime LocalFileTimeUTC(const std::string& fileName);
// Sets it, rounded to the millisecond; never later than now.
void SetLocalFileTimeUTC(const std::string& fileName, platform::TDateTime utc);
// The time without its seconds.
platform::TDateTime WithoutSeconds(platform::TDateTime time);
// Times within this many days count as equal: servers store times in two-second steps or
// round them.
inline constexpr double kSyncToleranceDays = 3.0 / 86400.0;
