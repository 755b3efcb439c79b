/*
 * Synchronises a local file or folder with a path on an FTP server in one direction. SyncFTP
 * resets the report, routes all logging through one serial logger, normalises the remote path and
 * starts the transfer journal. Uploads then go to UploadAttempts, which runs UploadTree over a
 * TFTPTarget plus extra TFTPConnection lanes. Downloads register a journalled time probe and run
 * DownloadOnce under RunAttempts. DownloadFile decides each file by comparing the FileDateOrder
 * keys of both times and the two sizes.
 */
#include "net/uFTP.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "diag/uMsg.h"
#include "files/uCharset.h"
#include "files/uFiles.h"
#include "platform/File.h"
#include "platform/FtpTransport.h"
#include "platform/Paths.h"
#include "text/uOutputFormat.h"
#include "text/uStrings.h"
#include "net/uFTPTarget.h"
#include "net/uFTPTime.h"
#include "files/uTransferNames.h"
#include "files/uJournal.h"

namespace {

// Used by every download Connect, in milliseconds, so 30 seconds.
constexpr int kConnectTimeoutMs = 30000;

// Lowers only ASCII A–Z, so bytes of other letters, including UTF-8 sequences, must match exactly.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names of different byte lengths never match, so "a.7z" and "a.7z1" stay apart.
bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The exact pass runs over the whole listing first, so with "S.7Z" listed before "s.7z", asking
// for "s.7z" returns the later exact item.
const TFTPListItem* FindListItem(const TFTPListing& listing, const std::string& name) {
  for (const TFTPListItem& item : listing) {
    if (item.FileName == name) return &item;
  }
  for (const TFTPListItem& item : listing) {
    if (SameNameNoCase(item.FileName, name)) return &item;
  }
  return nullptr;
}

platform::TDateTime ListItemDate(const TFTPListing& listing, const std::string& name) {
  const TFTPListItem* item = FindListItem(listing, name);
  return item != nullptr ? ItemTimeUTC(*item) : 0;
}

int64_t ListItemSize(const TFTPListing& listing, const std::string& name) {
  const TFTPListItem* item = FindListItem(listing, name);
  return item != nullptr ? item->Size : 0;
}

// Summer covers every day from 21 March to 31 October inclusive. TDateTime counts days, so 2.0 /
// 24 is two hours: 15 July 14:00 becomes 12:00, and 1 November 14:00 becomes 13:00.
platform::TDateTime ServerTimeToUTC(platform::TDateTime time) {
  const platform::CalendarFields f = platform::DecodeDateTime(time);
  const bool summer = (f.Month > 3 || (f.Month == 3 && f.Day >= 21)) && f.Month <= 10;
  return time - (summer ? 2.0 : 1.0) / 24.0;
}

platform::TDateTime ItemTimeUTC(const TFTPListItem& item) {
  // 0 means no listed time and is returned unshifted, so it never becomes a time before the epoch.
  if (item.ModifiedIsUTC || item.ModifiedDate == 0) return item.ModifiedDate;
  return ServerTimeToUTC(item.ModifiedDate);
}

// The date half holds year-1980 in bits 9–15, month in bits 5–8 and day in bits 0–4. The clock
// half holds hour, minute and seconds/2. For example, 2024-03-05 10:20:31 gives date 44<<9|3<<5|5
// = 22629 and clock 10<<11|20<<5|15 = 21135. Seven year bits explain the 2107 limit.
int32_t DateTimeToFileDate(platform::TDateTime time) {
  const platform::CalendarFields f = platform::DecodeDateTime(time);
  if (f.Year < 1980 || f.Year > 2107) return 0;
  const uint32_t date = static_cast<uint32_t>((f.Year - 1980) << 9 | f.Month << 5 | f.Day);
  const uint32_t clock = static_cast<uint32_t>(f.Hour << 11 | f.Minute << 5 | f.Second / 2);
  return static_cast<int32_t>(date << 16 | clock);
}

uint32_t FileDateOrder(platform::TDateTime time) {
  // Checked here because DateTimeToFileDate returns 0 for these years as well, which would
  // otherwise sort them with years before 1980.
  if (platform::DecodeDateTime(time).Year > 2107) return UINT32_MAX;
  return static_cast<uint32_t>(DateTimeToFileDate(time));
}

namespace {

void Log(TLogger* logger, const std::string& text, TMessageLevel level) {
  if (logger != nullptr) logger->Add(text, level);
}

std::string TimeText(platform::TDateTime time) {
  return DateTimeToText(time, 0, osPlain);
}

// An interrupted transfer leaves a shorter copy that is newer than its source; the times alone
// would keep it for good. A size that cannot be read (-1, reported) decides nothing.
bool SizesDiffer(int64_t localSize, int64_t otherSize) {
  return localSize >= 0 && localSize != otherSize;
}

// An en dash in the code page of the system, between the two sides of a synchronisation.
std::string Arrow() {
  return " " + Utf8ToAnsi("\xE2\x80\x93") + "> ";
}

std::string DirectionText(const std::string& local, const std::string& remote,
                          const TFTPClient& client, TTg direction) {
  // The host text of an unusable address may be the user information of a mistyped one.
  std::string name;
  uint16_t port = 0;
  const bool valid = SplitFTPHost(client.Host(), name, port);
  const std::string server = "ftp://" + (valid ? client.Host() : "(no valid host)") + "/" + remote;
  // Uploads name the local side first and downloads name the server first, so the arrow always
  // points the way the data goes.
  if (direction == tgUpload) return "tgUpload: " + local + Arrow() + server;
  return "tgDownload: " + server + Arrow() + local;
}

void CloseClient(TFTPClient& client, TLogger* logger) {
  Log(logger, "Disconnect", mlInformation);
  client.Disconnect();
}

// One download connection: log in, transfer, leave the connection open for the caller to close.
void DownloadOnce(const std::string& local, const std::string& remote, TFTPClient& client,
                  TLogger* logger, bool recursive) {
  // A fresh connection is made on each attempt. A single file is looked up in its folder's new
  // listing. A missing name reaches DownloadFile as null and is only logged.
  client.Connect(kConnectTimeoutMs);
  Log(logger, "Connected " + client.Host(), mlInformation);
  if (!local.empty() && platform::IsFolderSeparator(local.back())) {
    DownloadFTPFolder(client, local, remote, recursive, logger);
    return;
  }
  client.ChangeDir("/" + ExtractPath(remote));
  client.List();
  DownloadFile(client, FindListItem(client.DirectoryListing(), ExtractFileName(remote)), local,
               logger);
}

// Holds the client of a further connection, made before the target that works with it.
struct TOwnClient {
  // TOwnClient is the first base, so Client is constructed before TFTPTarget receives a reference
  // to it and is destroyed after it.
  TFTPClient Client;
};

// A further connection to the server of a Copy, with what its first connection learnt.
class TFTPConnection final : private TOwnClient, public TFTPTarget {
 public:
  TFTPConnection(const TFTPClient& first, TLogger* logger) : TFTPTarget(Client, logger) {
    Client.CopySettings(first);
  }
  // Runs before either base is destroyed, so the target still exists while its client disconnects.
  ~TFTPConnection() override { Client.Disconnect(); }
  TFTPConnection(const TFTPConnection&) = delete;
  TFTPConnection& operator=(const TFTPConnection&) = delete;
};

// The uploads of one Copy over the FTP target.
bool UploadAttempts(const std::string& local, const std::string& remote, TFTPClient& client,
                    const TSyncPolicy& policy, TTransferJournal& journal, TLogger* logger,
                    bool recursive, TSyncFTPReport& report) {
  TFTPTarget target(client, logger);
  // The first client counts as one of policy.Connections, so the lanes open one fewer. Each lane's
  // connection copies the first client's settings.
  TUploadLanes lanes([&client, logger] { return std::make_unique<TFTPConnection>(client, logger); },
                     policy.Connections - 1, logger);
  TUploadJob job(target, journal, logger, report, policy);
  job.Lanes = &lanes;
  const bool folder = !local.empty() && platform::IsFolderSeparator(local.back());
  const std::string remoteFolder = folder ? remote : ExtractPath(remote);
  const auto once = [&] {
    target.Open();
    Log(logger, "Connected " + client.Host(), mlInformation);
    UploadTree(job, local, remoteFolder, recursive);
  };
  // Lanes close before the first client, whose disconnect is logged.
  const auto close = [&] {
    lanes.Close();
    CloseClient(client, logger);
  };
  const bool done = RunAttempts(policy, once, close, logger, report);
  report.TimeProbeLeft = client.ProbeLeft();
  return done;
}

// The time probe of a download goes under this run's name, journalled for the folder it is
// written in before it is written (S2).
void JournalProbes(TFTPClient& client, TTransferJournal& journal) {
  // The folder turns "/" into "" and "/a/b" into "a/b/". The callback holds client and journal by
  // reference, so SyncFTP clears the probe before the journal goes out of scope.
  const std::string target = TFTPTarget(client, nullptr).Identity();
  client.SetProbe(UploadTransferName(kTimeProbeBase, journal.Token()), [&client, &journal,
                                                                           target] {
    const std::string& dir = client.CurrentDir();
    const std::string folder = dir == "/" ? std::string() : dir.substr(1) + "/";
    std::string error;
    // The result of Add goes back to the client; the entry's only real name is kTimeProbeBase.
    return journal.Add({journal.Token(), target, folder, {kTimeProbeBase}}, error);
  });
}

// The client's notices go to the logger for as long as one synchronisation runs.
class NoticeScope {
 public:
  // The handler captures the serial logger, and the destructor removes it, so the client keeps no
  // callback to that logger after SyncFTP returns.
  NoticeScope(TFTPClient& client, TLogger* logger) : client_(client) {
    client.SetNoticeHandler(
        [logger](const std::string& text) { Log(logger, text, mlInformation); });
  }
  ~NoticeScope() { client_.SetNoticeHandler(nullptr); }
  NoticeScope(const NoticeScope&) = delete;
  NoticeScope& operator=(const NoticeScope&) = delete;

 private:
  TFTPClient& client_;
};

}  // namespace

void CancelFTPSync() {
  CancelTargets();
}

bool SyncFTP(const std::string& local, const std::string& remote, TFTPClient& client,
             int32_t retries, int32_t pauseMs, TLogger* logger, TTg direction, bool recursive,
             TSyncFTPReport* report) {
  TSyncPolicy policy;
  policy.Retries = retries;
  policy.PausesMs = {pauseMs};
  return SyncFTP(local, remote, client, policy, logger, direction, recursive, report);
}

bool SyncFTP(const std::string& local, const std::string& remote, TFTPClient& client,
             const TSyncPolicy& policy, TLogger* logger, TTg direction, bool recursive,
             TSyncFTPReport* report) {
  TSyncFTPReport ownReport;
  TSyncFTPReport& result = report != nullptr ? *report : ownReport;
  // A caller's report is reset too, so counts never carry over from an earlier run.
  result = TSyncFTPReport();
  // Uploads log from several connections at once.
  TSerialLogger serial(logger);
  logger = &serial;
  std::string remotePath = remote;
  ReplaceAll(remotePath, "\\", "/");
  // An empty local path ends the run before anything is logged or connected, leaving the report
  // empty.
  if (local.empty()) return false;
  // Clears any cancel left by an earlier run, so only a cancel made during this run stops it.
  ClearTargetCancel();
  // "\backup\s.7z" becomes "backup/s.7z"; DownloadOnce and DownloadFTPFolder add the leading "/"
  // back.
  if (!remotePath.empty() && remotePath[0] == '/') remotePath.erase(0, 1);
  Log(logger, DirectionText(local, remotePath, client, direction), mlDebug);
  const NoticeScope notices(client, logger);
  TTransferJournal journal(policy.JournalFolder.empty() ? UserDataFolder() : policy.JournalFolder);
  std::string error;
  // A journal that cannot start counts as one failed attempt and stops the run before any
  // connection, because later writes depend on it.
  if (!journal.Start(error)) {
    ++result.FailedAttempts;
    result.LastError = error;
    Log(logger, error, mlError);
    return false;
  }
  if (direction == tgUpload) {
    return UploadAttempts(local, remotePath, client, policy, journal, logger, recursive, result);
  }
  JournalProbes(client, journal);
  const auto once = [&] {
    WithFtpErrors([&] { DownloadOnce(local, remotePath, client, logger, recursive); });
  };
  const bool done =
      RunAttempts(policy, once, [&] { CloseClient(client, logger); }, logger, result);
  // Cleared before the journal is destroyed, since the probe callback refers to it.
  client.SetProbe({}, nullptr);
  result.TimeProbeLeft = client.ProbeLeft();
  return done;
}

namespace {

void DownloadFolder(TFTPClient& client, const std::string& localFolder,
                    const std::string& remoteFolder, bool recursive, TLogger* logger) {
  // The listing of this folder, as it was before any descent replaced the client's.
  const TFTPListing listing = client.DirectoryListing();
  // All files come before any descent. Names of the program's own transfers are never downloaded.
  for (const TFTPListItem& item : listing) {
    if (item.ItemType == ikFile && !IsOwnTransferName(item.FileName)) {
      DownloadFile(client, &item, localFolder + item.FileName, logger);
    }
  }
  if (!recursive) return;
  // Subfolder paths use the local delimiter on disk and "/" on the server. A descent changes the
  // client's folder and listing, and the loop relies on the copy made above.
  for (const TFTPListItem& item : listing) {
    if (item.ItemType == ikFolder) {
      DownloadFTPFolder(client, localFolder + item.FileName + platform::PathDelimiter(),
                    remoteFolder + item.FileName + "/", recursive, logger);
    }
  }
}

}  // namespace

void DownloadFTPFolder(TFTPClient& client, const std::string& localFolder,
                       const std::string& remoteFolder, bool recursive, TLogger* logger) {
  // The path is absolute from the server root, so it does not depend on the folder left by an
  // earlier descent.
  client.ChangeDir("/" + remoteFolder);
  client.List();
  DownloadFolder(client, localFolder, remoteFolder, recursive, logger);
}

void DownloadFile(TFTPClient& client, const TFTPListItem* item, const std::string& localFile,
                  TLogger* logger) {
  if (item == nullptr) {
    Log(logger, "Item not found.", mlWarning);
    return;
  }
  const platform::TDateTime remoteTime = FtpItemTimeUTC(client, item, logger);
  const bool exists = FileExists(localFile);
  platform::TDateTime localTime = 0;
  bool download = true;
  if (exists) {
    const platform::TDateTime localExact = LocalFileTimeUTC(localFile);
    localTime = WithoutSeconds(localExact);
    // MLSD times carry seconds, and the local file got them with the last download.
    const platform::TDateTime compared = item->ModifiedIsUTC ? localExact : localTime;
    // The tolerance is added to the local side only, so the remote copy must be newer by more than
    // that amount. Any size difference also forces a download.
    download = FileDateOrder(remoteTime) > FileDateOrder(compared + kSyncToleranceDays) ||
               SizesDiffer(FileSizeByName(localFile), item->Size);
  }
  std::string message = (download ? "Downloading: " : "Skipping download: ") + item->FileName +
                        " " + TimeText(remoteTime);
  if (download && exists) message += ", local old date: " + TimeText(localTime);
  Log(logger, message, mlInformation);
  if (!download) return;
  // The existing file is backed up before Get overwrites it.
  BackupFile(localFile);
  client.Get(item->FileName, localFile, item->Size);
  // The stored time matches what the check above will compare next time: exact for MLSD and cut to
  // the minute for LIST. The next run therefore skips this file.
  SetLocalFileTimeUTC(localFile, item->ModifiedIsUTC ? remoteTime : WithoutSeconds(remoteTime));
}
