#include "net/uFTP.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

#include "diag/uMsg.h"
#include "files/uCharset.h"
#include "files/uFiles.h"
#include "platform/File.h"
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

// The local file's last-write time in UTC to the minute; 0 when it cannot be read (reported).
platform::TDateTime LocalFileTime(const std::string& fileName) {
  TFileTime creation, lastAccess, lastWrite;
  if (!GetFileTimes(fileName, creation, lastAccess, lastWrite)) return 0;
  return WithoutSeconds(platform::UnixToDateTime(platform::FileTimeToUnix(lastWrite)));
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

bool ShouldUpload(const TFTPListing& listing, const std::string& localFile,
                  const std::string& remoteName, platform::TDateTime localTime,
                  platform::TDateTime remoteTime) {
  if (remoteTime == 0) return true;
  const int64_t localSize = FileSizeByName(localFile);
  const int64_t remoteSize = ListItemSize(listing, remoteName);
  if (SizesDiffer(localSize, remoteSize)) return true;
  const bool newer =
      DateTimeToFileDate(remoteTime + kToleranceDays) < DateTimeToFileDate(localTime);
  return newer && !(localSize == remoteSize && IsPicture(localFile));
}

// An en dash in the code page of the system, between the two sides of a synchronisation.
std::string Arrow() {
  return " " + Utf8ToAnsi("\xE2\x80\x93") + "> ";
}

std::string DirectionText(const std::string& local, const std::string& remote,
                          const TFTPClient& client, TTg direction) {
  const std::string server = "ftp://" + client.Host() + "/" + remote;
  if (direction == tgUpload) return "tgUpload: " + local + Arrow() + server;
  return "tgDownload: " + server + Arrow() + local;
}

// One connection: log in, transfer, leave the connection open for the caller to close.
void SyncOnce(const std::string& local, const std::string& remote, TFTPClient& client,
              TLogger* logger, TTg direction, bool recursive) {
  client.Connect(kConnectTimeoutMs);
  Log(logger, "Connected " + client.Host(), mlInformation);
  if (!local.empty() && local.back() == platform::PathDelimiter()) {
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

// Runs one attempt; false after logging its failure. An error whose message is one space is
// a silent one and no failure.
bool Attempt(const std::string& local, const std::string& remote, TFTPClient& client,
             TLogger* logger, TTg direction, bool recursive, const std::string& tryText) {
  bool ok = true;
  try {
    SyncOnce(local, remote, client, logger, direction, recursive);
  } catch (const std::exception& e) {
    const std::string message = e.what();
    if (message != " ") {
      ok = false;
      Log(logger, TrimmedRight(message) + tryText, mlError);
    }
  } catch (...) {
    ok = false;
    Log(logger, "Unknown error" + tryText, mlError);
  }
  Log(logger, "Disconnect", mlInformation);
  try {
    client.Disconnect();
  } catch (const std::exception& e) {
    ReportException(e);
  }
  return ok;
}

}  // namespace

bool SyncFTP(const std::string& local, const std::string& remote, TFTPClient& client,
             int32_t retries, int32_t pauseMs, TLogger* logger, TTg direction, bool recursive) {
  std::string remotePath = remote;
  ReplaceAll(remotePath, "\\", "/");
  if (local.empty()) return false;
  if (!remotePath.empty() && remotePath[0] == '/') remotePath.erase(0, 1);
  Log(logger, DirectionText(local, remotePath, client, direction), mlDebug);
  for (int32_t counter = 0;; ++counter) {
    const std::string tryText = " (try " + std::to_string(int64_t{counter} + 1) + " / " +
                                std::to_string(int64_t{retries} + 1) + ")";
    const bool ok = Attempt(local, remotePath, client, logger, direction, recursive, tryText);
    if (ok || counter >= retries) return ok;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

namespace {

void EnterRemoteFolder(TFTPClient& client, const std::string& folder) {
  try {
    client.ChangeDir(folder);
  } catch (const EFTPReplyError&) {
    client.MakeDir(folder);
    client.ChangeDir(folder);
  }
}

void UploadFolder(TFTPClient& client, const std::string& localFolder,
                  const std::string& remoteFolder, bool recursive, TLogger* logger) {
  TFileNames names;
  int count = 0;
  ReadDir(names, count, localFolder, {}, true, recursive, false, true);
  const auto isFolder = [](const std::string& name) {
    return !name.empty() && name.back() == platform::PathDelimiter();
  };
  for (int i = 0; i < count; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    if (!isFolder(name)) UploadFile(client, localFolder + name, name, logger);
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
    if (item.ItemType == ikFile) DownloadFile(client, &item, localFolder + item.FileName, logger);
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
  const platform::TDateTime localTime = LocalFileTime(localFile);
  const platform::TDateTime remoteTime = ListItemDate(client.DirectoryListing(), remoteName);
  const bool upload =
      ShouldUpload(client.DirectoryListing(), localFile, remoteName, localTime, remoteTime);
  std::string message =
      (upload ? "Uploading: " : "Skipping upload: ") + localFile + " " + TimeText(localTime);
  if (upload && remoteTime != 0) message += ", remote old date: " + TimeText(remoteTime);
  Log(logger, message, mlInformation);
  if (!upload) return;
  client.Put(localFile, remoteName);
  client.ListFile(remoteName);
  const platform::TDateTime serverTime = ListItemDate(client.DirectoryListing(), remoteName);
  if (serverTime != 0) SetLocalFileTime(localFile, serverTime);
}

void DownloadFile(TFTPClient& client, const TFTPListItem* item, const std::string& localFile,
                  TLogger* logger) {
  if (item == nullptr) {
    Log(logger, "Item not found.", mlWarning);
    return;
  }
  const platform::TDateTime remoteTime = ItemTimeUTC(*item);
  const bool exists = FileExists(localFile);
  platform::TDateTime localTime = 0;
  bool download = true;
  if (exists) {
    localTime = LocalFileTime(localFile);
    download = DateTimeToFileDate(remoteTime) > DateTimeToFileDate(localTime + kToleranceDays) ||
               SizesDiffer(FileSizeByName(localFile), item->Size);
  }
  std::string message = (download ? "Downloading: " : "Skipping download: ") + item->FileName +
                        " " + TimeText(remoteTime);
  if (download && exists) message += ", local old date: " + TimeText(localTime);
  Log(logger, message, mlInformation);
  if (!download) return;
  BackupFile(localFile);
  client.Get(item->FileName, localFile);
  SetLocalFileTime(localFile, WithoutSeconds(remoteTime));
}
