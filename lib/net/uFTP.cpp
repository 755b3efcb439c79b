#include "net/uFTP.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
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

namespace {

constexpr int kConnectTimeoutMs = 30000;
// Times within this many seconds count as equal: servers store times in two-second steps or
// round them.
constexpr double kToleranceDays = 3.0 / 86400.0;

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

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

platform::TDateTime ServerTimeToUTC(platform::TDateTime time) {
  const platform::CalendarFields f = platform::DecodeDateTime(time);
  const bool summer = (f.Month > 3 || (f.Month == 3 && f.Day >= 21)) && f.Month <= 10;
  return time - (summer ? 2.0 : 1.0) / 24.0;
}

platform::TDateTime ItemTimeUTC(const TFTPListItem& item) {
  if (item.ModifiedIsUTC || item.ModifiedDate == 0) return item.ModifiedDate;
  return ServerTimeToUTC(item.ModifiedDate);
}

int32_t DateTimeToFileDate(platform::TDateTime time) {
  const platform::CalendarFields f = platform::DecodeDateTime(time);
  if (f.Year < 1980 || f.Year > 2107) return 0;
  const uint32_t date = static_cast<uint32_t>((f.Year - 1980) << 9 | f.Month << 5 | f.Day);
  const uint32_t clock = static_cast<uint32_t>(f.Hour << 11 | f.Minute << 5 | f.Second / 2);
  return static_cast<int32_t>(date << 16 | clock);
}

namespace {

void Log(TLogger* logger, const std::string& text, TMessageLevel level) {
  if (logger != nullptr) logger->Add(text, level);
}

std::string TimeText(platform::TDateTime time) {
  return DateTimeToText(time, 0, osPlain);
}

platform::TDateTime WithoutSeconds(platform::TDateTime time) {
  platform::CalendarFields f = platform::DecodeDateTime(time);
  f.Second = 0;
  f.Millisecond = 0;
  return platform::EncodeDateTime(f);
}

// The local file's last-write time in UTC; 0 when it cannot be read (reported).
platform::TDateTime LocalFileTime(const std::string& fileName) {
  TFileTime creation, lastAccess, lastWrite;
  if (!GetFileTimes(fileName, creation, lastAccess, lastWrite)) return 0;
  return platform::UnixToDateTime(platform::FileTimeToUnix(lastWrite));
}

// Rounded to the millisecond: a day count holds whole seconds only approximately.
void SetLocalFileTime(const std::string& fileName, platform::TDateTime utc) {
  const int64_t ms = std::llround(platform::DateTimeToUnix(utc) * 1000.0);
  SetFileModified(fileName, platform::UnixToFileTime(0) + ms * 10000);
}

// A picture of unchanged size is taken as unchanged: picture tools rewrite metadata dates.
bool IsPicture(const std::string& fileName) {
  std::string ext = ExtractFileExt(fileName);
  for (char& c : ext) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ext == ".JPG" || ext == ".JPEG" || ext == ".PNG";
}

// An interrupted transfer leaves a shorter copy that is newer than its source; the times alone
// would keep it for good. A size that cannot be read (-1, reported) decides nothing.
bool SizesDiffer(int64_t localSize, int64_t otherSize) {
  return localSize >= 0 && localSize != otherSize;
}

// Why a file goes up, or not.
enum class TUploadRule : uint8_t { Skip, Missing, Older, OtherSize };

TUploadRule UploadRule(const std::string& localFile, const TFTPListItem* remote,
                       platform::TDateTime localTime, platform::TDateTime remoteTime) {
  if (remote == nullptr || remoteTime == 0) return TUploadRule::Missing;
  const int64_t localSize = FileSizeByName(localFile);
  const bool newer =
      DateTimeToFileDate(remoteTime + kToleranceDays) < DateTimeToFileDate(localTime);
  if (newer && !(localSize == remote->Size && IsPicture(localFile))) return TUploadRule::Older;
  return SizesDiffer(localSize, remote->Size) ? TUploadRule::OtherSize : TUploadRule::Skip;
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
  if (direction == tgUpload) return "tgUpload: " + local + Arrow() + server;
  return "tgDownload: " + server + Arrow() + local;
}

constexpr double kMinutesPerDay = 1440.0;
constexpr int kOffsetStepMinutes = 15;
// An upload that took longer than this tells too little about when the server stamped it.
constexpr double kProbeSpanDays = 60.0 / 86400.0;

std::string OffsetText(int minutes) {
  const int whole = minutes < 0 ? -minutes : minutes;
  std::string text = std::to_string(whole / 60) + ":";
  if (whole % 60 < 10) text += "0";
  return (minutes < 0 ? "UTC-" : "UTC+") + text + std::to_string(whole % 60);
}

// The offset of a listed time from the UTC time the entry was written at, to the quarter hour:
// a few minutes between the two hosts' clocks do not count, and LIST shows no seconds.
void TakeServerOffset(TFTPClient& client, platform::TDateTime listed, platform::TDateTime written,
                      TLogger* logger) {
  const double steps = (listed - written) * kMinutesPerDay / kOffsetStepMinutes;
  const int minutes = static_cast<int>(std::lround(steps)) * kOffsetStepMinutes;
  client.SetServerTimeOffset(minutes);
  Log(logger, "Server times are " + OffsetText(minutes) + ".", mlInformation);
}

void DeleteProbe(TFTPClient& client, TLogger* logger) {
  try {
    client.Delete(kTimeProbeName);
  } catch (const EFTPReplyError& e) {
    Log(logger, TrimmedRight(e.what()), mlWarning);
  }
}

// Measures the server's time basis with a small file of ours in the current folder, deleted at
// once. A server that refuses it leaves the fixed rule.
void ProbeServerTime(TFTPClient& client, TLogger* logger) {
  try {
    client.PutBytes("Quorvel time probe\n", kTimeProbeName);
  } catch (const EFTPReplyError&) {
    client.UseFixedTimeRule();
    return;
  }
  const platform::TDateTime written = platform::NowUTC();
  TFTPListItem item;
  bool listed = false;
  try {
    listed = client.ListOne(kTimeProbeName, item) && item.ModifiedDate != 0;
  } catch (const EFTPReplyError&) {
  } catch (...) {
    try {
      DeleteProbe(client, logger);
    } catch (...) {
    }
    throw;
  }
  DeleteProbe(client, logger);
  if (listed) {
    TakeServerOffset(client, item.ModifiedDate, written, logger);
  } else {
    client.UseFixedTimeRule();
  }
}

// The item's time in UTC; a LIST time first has the server's time basis measured, and goes by
// the fixed rule only where none could be.
platform::TDateTime RemoteTime(TFTPClient& client, const TFTPListItem* item, TLogger* logger) {
  if (item == nullptr) return 0;
  if (item->ModifiedIsUTC || item->ModifiedDate == 0) return item->ModifiedDate;
  if (!client.TimeBasisKnown()) ProbeServerTime(client, logger);
  const std::optional<int>& offset = client.ServerTimeOffset();
  return offset ? item->ModifiedDate - *offset / kMinutesPerDay : ItemTimeUTC(*item);
}

// Set after an upload: the uploaded entry is a probe of its own when the upload was quick. Raises
// EFTPConnectionError when the server holds another size than was sent.
void TakeUploadedTime(TFTPClient& client, const std::string& localFile,
                      const std::string& remoteName, platform::TDateTime started, TLogger* logger) {
  const platform::TDateTime finished = platform::NowUTC();
  client.ListFile(remoteName);
  const TFTPListItem* item = FindListItem(client.DirectoryListing(), remoteName);
  // A server that acknowledged a cut transfer holds a short copy; the next attempt replaces it.
  const int64_t size = FileSizeByName(localFile);
  if (item != nullptr && size >= 0 && item->Size != size) {
    throw EFTPConnectionError("Cannot upload " + localFile + ": the server holds " +
                              std::to_string(item->Size) + " of its " + std::to_string(size) +
                              " bytes.");
  }
  if (item == nullptr || item->ModifiedDate == 0) return;
  if (!item->ModifiedIsUTC && !client.TimeBasisKnown() && finished - started < kProbeSpanDays) {
    TakeServerOffset(client, item->ModifiedDate, finished, logger);
  }
  const platform::TDateTime serverTime = RemoteTime(client, item, logger);
  if (serverTime != 0) SetLocalFileTime(localFile, serverTime);
}

// One connection: log in, transfer, leave the connection open for the caller to close.
void SyncOnce(const std::string& local, const std::string& remote, TFTPClient& client,
              TLogger* logger, TTg direction, bool recursive) {
  client.Connect(kConnectTimeoutMs);
  Log(logger, "Connected " + client.Host(), mlInformation);
  if (!local.empty() && platform::IsFolderSeparator(local.back())) {
    SyncFTPFolder(client, direction, local, remote, recursive, logger);
    return;
  }
  client.ChangeDir("/" + ExtractPath(remote));
  client.List();
  if (direction == tgUpload) {
    UploadFile(client, local, ExtractFileName(local), logger);
  } else {
    DownloadFile(client, FindListItem(client.DirectoryListing(), ExtractFileName(remote)), local,
                 logger);
  }
}

// How one attempt ended.
enum class TAttemptEnd : uint8_t { Done, Failed, Final };

// Runs one attempt and logs its failure. An error whose message is one space is a silent one
// and no failure. A refused log-in, an unusable address, a missing FTP library and a cancel end
// the whole run.
TAttemptEnd Attempt(const std::string& local, const std::string& remote, TFTPClient& client,
                    TLogger* logger, TTg direction, bool recursive, const std::string& tryText,
                    TSyncFTPReport& report) {
  TAttemptEnd end = TAttemptEnd::Done;
  std::string error;
  try {
    SyncOnce(local, remote, client, logger, direction, recursive);
  } catch (const EFTPCancelled& e) {
    error = e.what();
    report.Cancelled = true;
    end = TAttemptEnd::Final;
  } catch (const EFTPLoginError& e) {
    error = e.what();
    end = TAttemptEnd::Final;
  } catch (const EFTPAddressError& e) {
    error = e.what();
    end = TAttemptEnd::Final;
  } catch (const EFTPUnavailable& e) {
    error = e.what();
    end = TAttemptEnd::Final;
  } catch (const std::exception& e) {
    error = e.what();
    if (error != " ") end = TAttemptEnd::Failed;
  } catch (...) {
    error = "Unknown error";
    end = TAttemptEnd::Failed;
  }
  if (end != TAttemptEnd::Done) {
    ++report.FailedAttempts;
    report.LastError = TrimmedRight(error);
    Log(logger, report.LastError + tryText, mlError);
  }
  Log(logger, "Disconnect", mlInformation);
  try {
    client.Disconnect();
  } catch (const std::exception& e) {
    ReportException(e);
  }
  return end;
}

// The pause between attempts, cut short by a cancel.
void Pause(int32_t pauseMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
  while (!platform::FtpCancelRequested() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int32_t>(pauseMs, 50)));
  }
}

// The client's notices go to the logger for as long as one synchronisation runs.
class NoticeScope {
 public:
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
  platform::CancelFtpTransfers();
}

bool SyncFTP(const std::string& local, const std::string& remote, TFTPClient& client,
             int32_t retries, int32_t pauseMs, TLogger* logger, TTg direction, bool recursive,
             TSyncFTPReport* report) {
  TSyncFTPReport ownReport;
  TSyncFTPReport& result = report != nullptr ? *report : ownReport;
  result = TSyncFTPReport();
  std::string remotePath = remote;
  ReplaceAll(remotePath, "\\", "/");
  if (local.empty()) return false;
  platform::ClearFtpCancel();
  if (!remotePath.empty() && remotePath[0] == '/') remotePath.erase(0, 1);
  Log(logger, DirectionText(local, remotePath, client, direction), mlDebug);
  const NoticeScope notices(client, logger);
  for (int32_t counter = 0;; ++counter) {
    const std::string tryText = " (try " + std::to_string(int64_t{counter} + 1) + " / " +
                                std::to_string(int64_t{retries} + 1) + ")";
    const TAttemptEnd end =
        Attempt(local, remotePath, client, logger, direction, recursive, tryText, result);
    if (end == TAttemptEnd::Done) return true;
    const bool last = end == TAttemptEnd::Final || counter >= retries;
    if (!last) Pause(pauseMs);
    // A cancel during the attempt or the pause: no further attempt.
    if (result.Cancelled || platform::FtpCancelRequested()) {
      result.Cancelled = true;
      Log(logger, "FTP synchronisation cancelled by the user.", mlWarning);
      return false;
    }
    if (last) return false;
  }
}

namespace {

void EnterRemoteFolder(TFTPClient& client, const std::string& folder) {
  try {
    client.ChangeDir(folder);
  } catch (const EFTPReplyError&) {
    try {
      client.MakeDir(folder);
    } catch (const EFTPReplyError&) {
      // Another run may have made it meanwhile; entering it tells.
    }
    client.ChangeDir(folder);
  }
}

// Another run that is still uploading writes to its temporary file all the time; one that
// nobody has written to for this long was left by a run that broke off.
constexpr double kLeftoverDays = 10.0 / 1440.0;

// Temporary files that a broken upload of ours left behind: this client's at once, another
// run's once nobody writes to it any more. A server that refuses to delete one keeps it;
// nothing depends on that.
void RemoveLeftovers(TFTPClient& client, TLogger* logger) {
  std::vector<std::string> names;
  for (const TFTPListItem& item : client.DirectoryListing()) {
    if (item.ItemType != ikFile || !IsOwnTransferName(item.FileName)) continue;
    if (client.MadeTemporaryName(item.FileName)) {
      names.push_back(item.FileName);
      continue;
    }
    const platform::TDateTime written = RemoteTime(client, &item, logger);
    if (written != 0 && platform::NowUTC() - written > kLeftoverDays) {
      names.push_back(item.FileName);
    }
  }
  for (const std::string& name : names) {
    try {
      client.Delete(name);
    } catch (const EFTPReplyError&) {
    }
  }
}

void UploadFolder(TFTPClient& client, const std::string& localFolder,
                  const std::string& remoteFolder, bool recursive, TLogger* logger) {
  RemoveLeftovers(client, logger);
  TFileNames names;
  int count = 0;
  ReadDir(names, count, localFolder, {}, true, recursive, false, true);
  const auto isFolder = [](const std::string& name) {
    return !name.empty() && name.back() == platform::PathDelimiter();
  };
  for (int i = 0; i < count; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    if (!isFolder(name) && !IsOwnTransferName(name)) {
      UploadFile(client, localFolder + name, name, logger);
    }
  }
  if (!recursive) return;
  for (int i = 0; i < count; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    if (!isFolder(name)) continue;
    std::string remoteName = name;
    ReplaceAll(remoteName, "\\", "/");
    SyncFTPFolder(client, tgUpload, localFolder + name, remoteFolder + remoteName, recursive,
                  logger);
  }
}

void DownloadFolder(TFTPClient& client, const std::string& localFolder,
                    const std::string& remoteFolder, bool recursive, TLogger* logger) {
  // The listing of this folder, as it was before any descent replaced the client's.
  const TFTPListing listing = client.DirectoryListing();
  for (const TFTPListItem& item : listing) {
    if (item.ItemType == ikFile && !IsOwnTransferName(item.FileName)) {
      DownloadFile(client, &item, localFolder + item.FileName, logger);
    }
  }
  if (!recursive) return;
  for (const TFTPListItem& item : listing) {
    if (item.ItemType == ikFolder) {
      SyncFTPFolder(client, tgDownload, localFolder + item.FileName + platform::PathDelimiter(),
                    remoteFolder + item.FileName + "/", recursive, logger);
    }
  }
}

}  // namespace

void SyncFTPFolder(TFTPClient& client, TTg direction, const std::string& localFolder,
                   const std::string& remoteFolder, bool recursive, TLogger* logger) {
  EnterRemoteFolder(client, "/" + remoteFolder);
  client.List();
  if (direction == tgUpload) {
    UploadFolder(client, localFolder, remoteFolder, recursive, logger);
  } else {
    DownloadFolder(client, localFolder, remoteFolder, recursive, logger);
  }
}

void UploadFile(TFTPClient& client, const std::string& localFile, const std::string& remoteName,
                TLogger* logger) {
  const TFTPListItem* remote = FindListItem(client.DirectoryListing(), remoteName);
  if (remote != nullptr && IsOwnTransferName(remote->FileName)) remote = nullptr;
  const platform::TDateTime remoteTime = RemoteTime(client, remote, logger);
  const platform::TDateTime localExact = LocalFileTime(localFile);
  const platform::TDateTime localTime = WithoutSeconds(localExact);
  // MLSD times carry seconds, LIST times do not.
  const bool toTheSecond = remote != nullptr && remote->ModifiedIsUTC;
  const TUploadRule rule =
      UploadRule(localFile, remote, toTheSecond ? localExact : localTime, remoteTime);
  const bool upload = rule != TUploadRule::Skip;
  std::string message =
      (upload ? "Uploading: " : "Skipping upload: ") + localFile + " " + TimeText(localTime);
  if (rule == TUploadRule::Older) message += ", remote old date: " + TimeText(remoteTime);
  if (rule == TUploadRule::OtherSize) {
    message += ", remote size differs: " + std::to_string(remote->Size) + " bytes, " +
               TimeText(remoteTime);
  }
  Log(logger, message, mlInformation);
  if (!upload) return;
  const platform::TDateTime started = platform::NowUTC();
  client.Put(localFile, remoteName);
  TakeUploadedTime(client, localFile, remoteName, started, logger);
}

void DownloadFile(TFTPClient& client, const TFTPListItem* item, const std::string& localFile,
                  TLogger* logger) {
  if (item == nullptr) {
    Log(logger, "Item not found.", mlWarning);
    return;
  }
  const platform::TDateTime remoteTime = RemoteTime(client, item, logger);
  const bool exists = FileExists(localFile);
  platform::TDateTime localTime = 0;
  bool download = true;
  if (exists) {
    const platform::TDateTime localExact = LocalFileTime(localFile);
    localTime = WithoutSeconds(localExact);
    // MLSD times carry seconds, and the local file got them with the last download.
    const platform::TDateTime compared = item->ModifiedIsUTC ? localExact : localTime;
    download = DateTimeToFileDate(remoteTime) > DateTimeToFileDate(compared + kToleranceDays) ||
               SizesDiffer(FileSizeByName(localFile), item->Size);
  }
  std::string message = (download ? "Downloading: " : "Skipping download: ") + item->FileName +
                        " " + TimeText(remoteTime);
  if (download && exists) message += ", local old date: " + TimeText(localTime);
  Log(logger, message, mlInformation);
  if (!download) return;
  BackupFile(localFile);
  client.Get(item->FileName, localFile, item->Size);
  SetLocalFileTime(localFile, item->ModifiedIsUTC ? remoteTime : WithoutSeconds(remoteTime));
}
