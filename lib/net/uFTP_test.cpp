#include "net/uFTP.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "DateTimeSupport.h"
#include "FtpTestFixture.h"
#include "TestSupport.h"
#include "files/uTransferNames.h"
#include "files/uFiles.h"
#include "net/uURL.h"
#include "platform/FtpTransport.h"
#include "platform/SharedLibrary.h"
#include "text/uOutputFormat.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::DateTimeOf;
using testsupport::FtpTestServer;
using testsupport::LineLogger;
using testsupport::Modified;
using testsupport::Pattern;
using testsupport::ReadBytes;
using testsupport::SetModified;
using testsupport::WriteBytes;

TEST(FTP, ServerTimeToUTCTakesCentralEuropeanTime) {
  struct Case {
    platform::TDateTime server;
    platform::TDateTime utc;
  };
  const Case cases[] = {
      {DateTimeOf(2024, 7, 1, 12), DateTimeOf(2024, 7, 1, 10)},
      {DateTimeOf(2024, 12, 1, 12), DateTimeOf(2024, 12, 1, 11)},
      {DateTimeOf(2024, 3, 20, 12), DateTimeOf(2024, 3, 20, 11)},
      {DateTimeOf(2024, 3, 21, 12), DateTimeOf(2024, 3, 21, 10)},
      {DateTimeOf(2023, 10, 31, 23, 59), DateTimeOf(2023, 10, 31, 21, 59)},
      {DateTimeOf(2023, 11, 1, 0, 30), DateTimeOf(2023, 10, 31, 23, 30)},
      {DateTimeOf(2025, 1, 1, 0, 30), DateTimeOf(2024, 12, 31, 23, 30)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ServerTimeToUTC(c.server), c.utc, 1e-8);
  }
}

TEST(FTP, ListingLookUps) {
  TFTPListing listing(4);
  listing[0] = {"Weekly.7z", DateTimeOf(2024, 7, 1, 12), false, 100, ikFile};
  listing[1] = {"weekly.7z", DateTimeOf(2024, 7, 1, 12), true, 200, ikFile};
  listing[2] = {"PHOTO.JPG", DateTimeOf(2024, 12, 1, 12), false, 300, ikFile};
  listing[3] = {"old", 0, false, 5, ikFile};

  // An exact match wins over an earlier one that differs in case only.
  ASSERT_NE(FindListItem(listing, "weekly.7z"), nullptr);
  EXPECT_EQ(FindListItem(listing, "weekly.7z")->Size, 200);
  EXPECT_EQ(FindListItem(listing, "WEEKLY.7Z")->Size, 100);
  EXPECT_EQ(FindListItem(listing, "photo.jpg")->Size, 300);
  EXPECT_EQ(FindListItem(listing, "missing"), nullptr);
  EXPECT_EQ(FindListItem(TFTPListing(), "x"), nullptr);

  // LIST times are server-local (Central European); MLSD times are UTC already.
  EXPECT_NEAR(ListItemDate(listing, "Weekly.7z"), DateTimeOf(2024, 7, 1, 10), 1e-8);
  EXPECT_NEAR(ListItemDate(listing, "weekly.7z"), DateTimeOf(2024, 7, 1, 12), 1e-8);
  EXPECT_NEAR(ListItemDate(listing, "PHOTO.JPG"), DateTimeOf(2024, 12, 1, 11), 1e-8);
  EXPECT_EQ(ListItemDate(listing, "old"), 0);
  EXPECT_EQ(ListItemDate(listing, "missing"), 0);
  EXPECT_EQ(ListItemSize(listing, "PHOTO.JPG"), 300);
  EXPECT_EQ(ListItemSize(listing, "missing"), 0);
}

TEST(FTP, FileDatesPackTwoSecondSteps) {
  struct Case {
    platform::TDateTime time;
    int32_t date;
  };
  const Case cases[] = {
      {DateTimeOf(1980, 1, 1), 0x00210000},
      {DateTimeOf(2024, 7, 1, 12, 30, 59),
       (44 << 25 | 7 << 21 | 1 << 16 | 12 << 11 | 30 << 5 | 29)},
      {DateTimeOf(1979, 12, 31, 23, 59, 59), 0},
      {DateTimeOf(2108, 1, 1), 0},
      // From 2044 on the packed number is negative, as the comparison has always taken it.
      {DateTimeOf(2044, 1, 1), static_cast<int32_t>(0x80210000u)},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTimeToFileDate(c.time), c.date);
  // Seconds within one two-second step are equal.
  EXPECT_EQ(DateTimeToFileDate(DateTimeOf(2024, 7, 1, 12, 0, 4)),
            DateTimeToFileDate(DateTimeOf(2024, 7, 1, 12, 0, 5)));
  // Compared, the times keep their order across 2044 and beyond both ends of the packing.
  const platform::TDateTime ordered[] = {DateTimeOf(1970, 1, 1), DateTimeOf(1980, 1, 1),
                                         DateTimeOf(2043, 12, 31), DateTimeOf(2044, 1, 1),
                                         DateTimeOf(2107, 12, 31), DateTimeOf(2200, 1, 1)};
  for (size_t i = 1; i < std::size(ordered); ++i) {
    EXPECT_LT(FileDateOrder(ordered[i - 1]), FileDateOrder(ordered[i])) << i;
  }
}

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A whole minute two hours back: a recent time with nothing after the minute.
int64_t PastMinute() {
  return (UnixNow() - 7200) / 60 * 60;
}

std::string TimeText(int64_t unixSeconds) {
  return DateTimeToText(platform::UnixToDateTime(static_cast<double>(unixSeconds)), 0, osPlain);
}

class SyncFTPTest : public testsupport::FtpFixture {
 protected:
  // A file on the server and its twin in the local folder, each with its own time and bytes.
  void Pair(const std::string& name, const std::string& remoteBytes, int64_t remoteTime,
            const std::string& localBytes, int64_t localTime) {
    if (remoteTime != 0) {
      WriteBytes(Served(name), remoteBytes);
      SetModified(Served(name), remoteTime);
    }
    if (localTime != 0) {
      WriteBytes(Local(name), localBytes);
      SetModified(Local(name), localTime);
    }
  }

  // name with "/" between folders; the local path with the platform's separator.
  std::string Local(std::string name) const {
    std::replace(name.begin(), name.end(), '/', testsupport::Sep()[0]);
    return local_.Path(name);
  }

  // One run without retries that uploads the local folder into the server's root.
  bool UploadLocalFolder(const FtpTestServer& server, LineLogger& log) const {
    TFTPClient client;
    Configure(client, server);
    return SyncFTP(local_.Folder(), "", client, 0, 0, &log, tgUpload, false);
  }
};

TEST_F(SyncFTPTest, UploadsABackupFolderOnceAndTakesTheServersTimes) {
  const int64_t made = PastMinute() + 17;
  for (const char* name : {"a.7z", "b.7z", "c.7z"}) Pair(name, "", 0, Pattern(5000, *name), made);
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);

  LineLogger first;
  ASSERT_TRUE(SyncFTP(local_.Folder(), "\\backup", client, 5, 10, &first, tgUpload, false))
      << first.Text() << server.Log();
  const std::string& debugLine = first.lines.at(0).first;
  EXPECT_TRUE(debugLine.starts_with("tgUpload: " + local_.Folder() + " ")) << debugLine;
  EXPECT_TRUE(debugLine.ends_with("> ftp://" + server.Host() + "/backup")) << debugLine;
  EXPECT_EQ(first.lines[0].second, mlDebug);
  EXPECT_TRUE(first.Has("Connected " + server.Host(), mlInformation)) << first.Text();
  EXPECT_TRUE(first.Has("Uploading: " + Local("b.7z") + " " + TimeText(made - 17), mlInformation))
      << first.Text();
  EXPECT_EQ(first.Count("Uploading: "), 3) << first.Text();
  EXPECT_EQ(CountOf(first.Text(), "remote old date"), 0);
  EXPECT_EQ(first.lines.back().first, "Disconnect");
  // One listing of the folder; each upload asks for its own entry only.
  EXPECT_EQ(CountOf(server.Log(), "<- MLSD"), 1);
  EXPECT_EQ(CountOf(server.Log(), "<- MLST"), 3);
  for (const char* name : {"a.7z", "b.7z", "c.7z"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ReadBytes(Served(std::string("backup/") + name)), Pattern(5000, *name));
    EXPECT_EQ(Modified(Local(name)), Modified(Served(std::string("backup/") + name)));
  }

  // Nothing goes up the second time, and the listing's times are UTC (no probe): the journal is
  // not even written.
  const std::string journal = JournalFolder() + "Transfers.journal";
  std::filesystem::remove(journal);
  LineLogger second;
  EXPECT_TRUE(SyncFTP(local_.Folder(), "backup", client, 5, 10, &second, tgUpload, false));
  EXPECT_EQ(second.Count("Skipping upload: "), 3) << second.Text();
  EXPECT_EQ(second.Count("Uploading: "), 0) << second.Text();
  EXPECT_FALSE(std::filesystem::exists(journal));
}

// One run over a folder whose files each test one rule against the server's copy.
TEST_F(SyncFTPTest, UploadRules) {
  const int64_t m = PastMinute();
  const std::string same = Pattern(3000, 1);
  struct Case {
    const char* name;
    int64_t remoteTime;  // 0: not on the server
    size_t remoteSize;
    int64_t localTime;
    bool uploaded;
    const char* rule = "";  // what the log line says about the server's copy
  };
  const Case cases[] = {
      {"minute.7z", m, 3000, m + 60, true, ", remote old date: "},  // a minute newer
      {"seconds.7z", m + 58, 3000, m + 61, false},                  // within the tolerance
      {"older.7z", m + 600, 3000, m, false},
      {"equal.7z", m, 3000, m, false},
      {"new.7z", 0, 0, m, true},
      {"photo.png", m, 3000, m + 3600, false},  // a picture of unchanged size
      {"PHOTO.JPG", m, 3000, m + 3600, false},
      {"grown.png", m, 2000, m + 3600, true, ", remote old date: "},
      // A copy of another size, newer than the local file: the size decides.
      {"cut.7z", m + 3600, 1000, m, true, ", remote size differs: 1000 bytes, "},
  };
  for (const Case& c : cases)
    Pair(c.name, same.substr(0, c.remoteSize), c.remoteTime, same, c.localTime);
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  LineLogger log;
  ASSERT_TRUE(SyncFTP(local_.Folder(), "", client, 0, 0, &log, tgUpload, false)) << log.Text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Local times count to the minute.
    const std::string head = Local(c.name) + " " + TimeText(c.localTime / 60 * 60);
    if (!c.uploaded) {
      EXPECT_TRUE(log.Has("Skipping upload: " + head, mlInformation)) << log.Text();
      EXPECT_EQ(Modified(Local(c.name)), c.localTime);
      continue;
    }
    const std::string old = c.remoteTime != 0 ? c.rule + TimeText(c.remoteTime) : "";
    EXPECT_TRUE(log.Has("Uploading: " + head + old, mlInformation)) << log.Text();
    EXPECT_EQ(ReadBytes(Served(c.name)), same);
    EXPECT_EQ(Modified(Local(c.name)), Modified(Served(c.name)));
  }
}

TEST_F(SyncFTPTest, DownloadRules) {
  const int64_t m = PastMinute();
  struct Case {
    const char* name;
    int64_t remoteTime;
    int64_t localTime;  // 0: no local file
    const char* localBytes;
    bool downloaded;
  };
  const Case cases[] = {
      {"fresh.7z", m + 45, 0, "", true},
      {"newer.7z", m + 120, m, "old-data", true},  // same size, older: replaced, backed up
      {"current.7z", m, m + 1, "new-data", false},
      {"local-newer.7z", m, m + 3600, "new-data", false},
      {"short.7z", m, m + 3600, "new", true},  // another size: replaced whatever the times
  };
  for (const Case& c : cases) {
    Pair(c.name, std::string("new-data"), c.remoteTime, c.localBytes, c.localTime);
  }
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  LineLogger log;
  ASSERT_TRUE(SyncFTP(local_.Folder(), "/", client, 0, 0, &log, tgDownload, false)) << log.Text();
  EXPECT_TRUE(log.lines.at(0).first.starts_with("tgDownload: ftp://" + server.Host() + "/ "));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = std::string(c.name) + " " + TimeText(c.remoteTime);
    if (!c.downloaded) {
      EXPECT_TRUE(log.Has("Skipping download: " + head, mlInformation)) << log.Text();
      EXPECT_EQ(ReadBytes(Local(c.name)), c.localBytes);
      continue;
    }
    const std::string old =
        c.localTime != 0 ? ", local old date: " + TimeText(c.localTime / 60 * 60) : "";
    EXPECT_TRUE(log.Has("Downloading: " + head + old, mlInformation)) << log.Text();
    EXPECT_EQ(ReadBytes(Local(c.name)), "new-data");
    // MLSD times keep their seconds, so the next run finds the copies current.
    EXPECT_EQ(Modified(Local(c.name)), c.remoteTime);
  }
  LineLogger again;
  ASSERT_TRUE(SyncFTP(local_.Folder(), "/", client, 0, 0, &again, tgDownload, false));
  EXPECT_EQ(again.Count("Downloading: "), 0) << again.Text();
  // The replaced file was copied to the program's temporary folder first.
  bool backedUp = false;
  for (const auto& entry : fs::directory_iterator(ProgramTempFolder())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("newer ") && ReadBytes(entry.path().string()) == "old-data") {
      backedUp = true;
      fs::remove(entry.path());
    }
  }
  EXPECT_TRUE(backedUp);

  // A single file the server does not hold is no failure.
  LineLogger missing;
  EXPECT_TRUE(SyncFTP(Local("absent.7z"), "absent.7z", client, 0, 0, &missing, tgDownload, false));
  EXPECT_TRUE(missing.Has("Item not found.", mlWarning)) << missing.Text();
  EXPECT_FALSE(fs::exists(Local("absent.7z")));
}

// Every attempt is logged with its number and followed by "Disconnect"; the result is false.
TEST_F(SyncFTPTest, UnreachableServerIsTriedSixTimes) {
  std::string host;
  {
    FtpTestServer server(ServerOptions());
    ASSERT_TRUE(server.Running());
    host = server.Host();
  }
  WriteBytes(Local("a.7z"), "a");
  TFTPClient client;
  client.SetHost(host);
  LineLogger log;
  EXPECT_FALSE(SyncFTP(local_.Folder(), "backup", client, 5, 10, &log, tgUpload, false));
  ASSERT_EQ(log.lines.size(), 13u) << log.Text();
  for (int n = 1; n <= 6; ++n) {
    const auto& error = log.lines[static_cast<size_t>(2 * n - 1)];
    EXPECT_TRUE(error.first.starts_with("Cannot connect to " + host)) << error.first;
    EXPECT_TRUE(error.first.ends_with(" (try " + std::to_string(n) + " / 6)")) << error.first;
    EXPECT_EQ(error.second, mlError);
    EXPECT_EQ(log.lines[static_cast<size_t>(2 * n)].first, "Disconnect");
  }
}

// A refused log-in is not tried again: servers lock out hosts that keep trying.
TEST_F(SyncFTPTest, WrongPasswordIsTriedOnce) {
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  WriteBytes(Local("a.7z"), "a");
  TFTPClient client;
  Configure(client, server);
  client.SetPassword("Wrong-Pa55");
  LineLogger log;
  TSyncFTPReport report;
  EXPECT_FALSE(SyncFTP(local_.Folder(), "backup", client, 5, 10, &log, tgUpload, false, &report));
  EXPECT_EQ(log.Count("Cannot connect to " + server.Host()), 1) << log.Text();
  EXPECT_EQ(CountOf(log.Text(), "(try 1 / 6)"), 1);
  EXPECT_EQ(CountOf(server.Log(), "<- PASS"), 1) << server.Log();
  EXPECT_EQ(CountOf(log.Text(), "Wrong-Pa55"), 0);
  EXPECT_EQ(CountOf(log.Text(), "Uploading"), 0);
  EXPECT_EQ(report.FailedAttempts, 1);
  EXPECT_TRUE(report.LastError.starts_with("Cannot connect to ")) << report.LastError;
  EXPECT_FALSE(report.Cancelled);
}

// Without the FTP library no attempt can do better: one attempt, which names the reason.
TEST_F(SyncFTPTest, MissingLibraryIsTriedOnce) {
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  WriteBytes(Local("a.7z"), "a");
  // The next session loads the library again, by the name set here.
  platform::ShutDownFtpTransport();
  const std::string absent = testsupport::OnWindows() ? "absent-curl.dll" : "libabsent-curl.so.4";
  platform::SetFtpLibraryName(absent);
  LineLogger log;
  TSyncFTPReport report;
  bool synced = true;
  {
    TFTPClient client;
    Configure(client, server);
    synced = SyncFTP(local_.Folder(), "backup", client, 5, 10, &log, tgUpload, false, &report);
  }
  platform::SetFtpLibraryName("");
  EXPECT_FALSE(synced);
  EXPECT_EQ(report.FailedAttempts, 1);
  EXPECT_EQ(CountOf(log.Text(), "(try 1 / 6)"), 1) << log.Text();
  EXPECT_NE(report.LastError.find("The FTP library (libcurl) cannot be loaded: "), std::string::npos)
      << report.LastError;
  EXPECT_NE(report.LastError.find(absent), std::string::npos) << report.LastError;
  EXPECT_EQ(CountOf(server.Log(), "<- USER"), 0) << server.Log();
}

// A logger that raises an error when told that the connection stands.
class RaisingLogger : public LineLogger {
 public:
  explicit RaisingLogger(int kind) : kind_(kind) {}
  void Add(const std::string& line, TMessageLevel level) override {
    LineLogger::Add(line, level);
    if (!line.starts_with("Connected ")) return;
    if (kind_ == 0) throw std::runtime_error(" ");
    if (kind_ == 1) throw std::runtime_error("Broken \r\n");
    throw 42;
  }

 private:
  int kind_;
};

// An error whose message is one space is a silent end of the attempt, not a failure.
TEST_F(SyncFTPTest, SilentErrorsAndOtherErrors) {
  WriteBytes(Local("a.7z"), "a");
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  struct Case {
    int kind;
    bool result;
    const char* error;
  };
  const Case cases[] = {{0, true, nullptr},
                        {1, false, "Broken (try 1 / 1)"},
                        {2, false, "Unknown error (try 1 / 1)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RaisingLogger log(c.kind);
    EXPECT_EQ(SyncFTP(local_.Folder(), "", client, 0, 0, &log, tgUpload, false), c.result);
    ASSERT_EQ(log.lines.size(), c.error != nullptr ? 4u : 3u) << log.Text();
    if (c.error != nullptr) {
      EXPECT_TRUE(log.Has(c.error, mlError)) << log.Text();
    }
    EXPECT_EQ(log.lines.back().first, "Disconnect");
    EXPECT_EQ(log.Count("Uploading"), 0);
  }
}

// A cancel left over from before (a Ctrl+C during a Pack) does not touch the next run; one
// during a run ends it at once, with no further attempt.
TEST_F(SyncFTPTest, CancelEndsTheRunAndTheNextRunStartsAfresh) {
  WriteBytes(Local("a.7z"), "a");
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  CancelFTPSync();
  LineLogger first;
  EXPECT_TRUE(SyncFTP(local_.Folder(), "", client, 5, 10, &first, tgUpload, false)) << first.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), "a");

  FtpTestServer::Options options = ServerOptions();
  options.Misbehave = "slow-listing";
  options.Rate = 1000;
  FtpTestServer slow(options);
  ASSERT_TRUE(slow.Running());
  TFTPClient slowClient;
  Configure(slowClient, slow);
  slowClient.SetPassive(true);
  std::thread canceller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    CancelFTPSync();
  });
  LineLogger log;
  TSyncFTPReport report;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SyncFTP(local_.Folder(), "", slowClient, 5, 1000, &log, tgUpload, false, &report));
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(report.Cancelled);
  EXPECT_EQ(report.FailedAttempts, 1);
  EXPECT_EQ(CountOf(log.Text(), " (try "), 1) << log.Text();
  EXPECT_TRUE(log.Has("FTP synchronisation cancelled by the user.", mlWarning)) << log.Text();
  EXPECT_EQ(log.lines.back().first, "FTP synchronisation cancelled by the user.");

  // A cancel in the pause between attempts: no further attempt.
  TFTPClient gone;
  gone.SetHost("127.0.0.1:1");
  std::thread pauseCanceller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CancelFTPSync();
  });
  LineLogger pause;
  EXPECT_FALSE(SyncFTP(local_.Folder(), "", gone, 5, 60000, &pause, tgUpload, false, &report));
  pauseCanceller.join();
  EXPECT_TRUE(report.Cancelled);
  EXPECT_EQ(CountOf(pause.Text(), " (try "), 1) << pause.Text();
}

TEST(SyncFTP, EmptyLocalDoesNotConnect) {
  TFTPClient client;
  client.SetHost("127.0.0.1:1");
  LineLogger log;
  EXPECT_FALSE(SyncFTP("", "backup", client, 5, 10, &log, tgUpload, false));
  EXPECT_TRUE(log.lines.empty());
}

// Calls a function when a line starting with a text is logged.
class WatchingLogger : public LineLogger {
 public:
  WatchingLogger(std::string prefix, std::function<void()> onLine)
      : prefix_(std::move(prefix)), onLine_(std::move(onLine)) {}
  void Add(const std::string& line, TMessageLevel level) override {
    LineLogger::Add(line, level);
    if (line.find(prefix_) != std::string::npos) onLine_();
  }

 private:
  std::string prefix_;
  std::function<void()> onLine_;
};

// The server cuts the first upload over an older copy in the middle; the old copy stays as it
// was until the next attempt has uploaded the archive whole.
TEST_F(SyncFTPTest, UploadCutByTheServerIsRepeated) {
  const std::string bytes = Pattern(6u << 20, 7);
  for (const bool listTimes : {false, true}) {
    SCOPED_TRACE(listTimes ? "LIST in local time" : "MLSD");
    const std::string folder = listTimes ? "list" : "mlsd";
    fs::create_directory(Local(folder));
    WriteBytes(Local(folder + "/big.7z"), bytes);
    SetModified(Local(folder + "/big.7z"), PastMinute());
    fs::create_directory(Served(folder));
    WriteBytes(Served(folder + "/big.7z"), "last week's archive");
    SetModified(Served(folder + "/big.7z"), PastMinute() - 7 * 86400);
    FtpTestServer::Options options = ServerOptions();
    options.DropUploadAfter = 1 << 20;
    options.NoMLSD = listTimes;
    options.LocalTimes = listTimes;
    options.TimeZone = "CET-1CEST,M3.5.0,M10.5.0/3";
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    TFTPClient client;
    Configure(client, server);
    std::string between;
    WatchingLogger log("(try 1 / 6)", [&] { between = ReadBytes(Served(folder + "/big.7z")); });
    const std::string local = Local(folder + "/");
    EXPECT_TRUE(SyncFTP(local, folder, client, 5, 10, &log, tgUpload, false)) << log.Text();
    EXPECT_EQ(between, "last week's archive");
    EXPECT_EQ(CountOf(log.Text(), " (try 1 / 6)"), 1) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "(try 2 / 6)"), 0) << log.Text();
    EXPECT_EQ(log.Count("Uploading: " + local + "big.7z "), 2) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), ", remote old date: "), 2) << log.Text();
    EXPECT_TRUE(ReadBytes(Served(folder + "/big.7z")) == bytes);
    // The piece of the cut upload went with the next attempt.
    for (const auto& entry : fs::directory_iterator(Served(folder))) {
      EXPECT_FALSE(IsOwnTransferName(entry.path().filename().string())) << entry.path();
    }

    LineLogger again;
    EXPECT_TRUE(SyncFTP(local, folder, client, 5, 10, &again, tgUpload, false));
    EXPECT_EQ(again.Count("Skipping upload: "), 1) << again.Text();
  }
}

// Names that look like leftovers of broken uploads but are not in this program's journal stay,
// however old, with one warning; so does a file under the old fixed name of the time probe.
// Where the server refuses to rename over a file, the old copy steps aside for the new one and
// is never deleted under its real name.
TEST_F(SyncFTPTest, LeftoversAndServersThatWillNotRenameOverAFile) {
  const int64_t m = PastMinute();
  Pair("a.7z", "old a", m - 3600, Pattern(3000, 'a'), m);
  WriteBytes(Served("a.7z.quorvel-0123abcd.tmp"), "broken off an hour ago");
  SetModified(Served("a.7z.quorvel-0123abcd.tmp"), m - 3600);
  WriteBytes(Served("a.7z.quorvel-89abcdef.tmp"), "still being written");
  WriteBytes(Served("quorvel-time-probe.tmp"), "left an hour ago");
  SetModified(Served("quorvel-time-probe.tmp"), m - 3600);
  FtpTestServer::Options options = ServerOptions();
  options.NoRenameOver = true;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  ASSERT_TRUE(UploadLocalFolder(server, log)) << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(3000, 'a'));
  EXPECT_EQ(ReadBytes(Served("a.7z.quorvel-0123abcd.tmp")), "broken off an hour ago");
  EXPECT_EQ(ReadBytes(Served("quorvel-time-probe.tmp")), "left an hour ago");
  EXPECT_EQ(ReadBytes(Served("a.7z.quorvel-89abcdef.tmp")), "still being written");
  EXPECT_EQ(CountOf(log.Text(), "is not in its journal: it is left alone."), 1) << log.Text();
  EXPECT_EQ(CountOf(server.Log(), "550 File exists."), 1) << server.Log();
  EXPECT_EQ(CountOf(server.Log(), "<- DELE /a.7z\n"), 0) << server.Log();
}

// The time basis of a LIST server in Tokyo time, measured with the probe before the first
// decision: a server that will not delete the probe draws one warning and is measured all the
// same. The local file takes the server's time in UTC, to the second.
TEST_F(SyncFTPTest, ProbeOfAServerThatKeepsIt) {
  const int64_t m = PastMinute();
  Pair("a.7z", Pattern(3000, 'o'), m - 600, Pattern(3000, 'a'), m);
  FtpTestServer::Options options = ServerOptions();
  options.NoMLSD = true;
  options.LocalTimes = true;
  options.TimeZone = "JST-9";
  options.NoDelete = true;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  ASSERT_TRUE(UploadLocalFolder(server, log)) << log.Text();
  EXPECT_TRUE(log.Has(
      "Uploading: " + Local("a.7z") + " " + TimeText(m) + ", remote old date: " + TimeText(m - 600),
      mlInformation))
      << log.Text();
  EXPECT_EQ(CountOf(log.Text(), "Server times are UTC+9:00."), 1) << log.Text();
  EXPECT_EQ(log.Count("The time probe stays on the server, which would not delete it"), 1)
      << log.Text();
  EXPECT_EQ(CountOf(log.Text(), "Cannot delete /quorvel-time-probe.quorvel-"), 1) << log.Text();
  EXPECT_EQ(CountOf(server.Log(), "<- STOR /quorvel-time-probe.quorvel-"), 1);
  // The probe that stays was journalled before it was written: a later run may remove it.
  EXPECT_EQ(CountOf(ReadBytes(JournalFolder() + "Transfers.journal"), "\tquorvel-time-probe\n"), 1);
  EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(3000, 'a'));
  // MDTM gives the seconds that LIST leaves out.
  EXPECT_EQ(Modified(Local("a.7z")), Modified(Served("a.7z")));
}

// A server that reports a cut upload as complete: the size it lists afterwards gives it away,
// and the next attempt uploads the file whole.
TEST_F(SyncFTPTest, UploadTheServerKeptShortIsRepeated) {
  Pair("a.7z", "old", PastMinute() - 600, Pattern(5000, 'a'), PastMinute());
  FtpTestServer::Options options = ServerOptions();
  options.ShortStore = 1000;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  LineLogger log;
  ASSERT_TRUE(SyncFTP(local_.Folder(), "", client, 5, 10, &log, tgUpload, false)) << log.Text();
  EXPECT_TRUE(log.Has(
      "Cannot upload " + Local("a.7z") + ": the server holds 1000 of its 5000 bytes. (try 1 / 6)",
      mlError))
      << log.Text();
  EXPECT_EQ(ReadBytes(Served("a.7z")), Pattern(5000, 'a'));
}

TEST_F(SyncFTPTest, SubfoldersAndSingleFiles) {
  fs::create_directories(Local("up/sub/deeper"));
  WriteBytes(Local("up/top.7z"), "top");
  WriteBytes(Local("up/sub/inner.7z"), "inner");
  WriteBytes(Local("up/sub/deeper/deep.7z"), "deep");
  FtpTestServer::Options options = ServerOptions();
  options.NoMLSD = true;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  Configure(client, server);
  LineLogger log;
  ASSERT_TRUE(SyncFTP(Local("up/"), "store/", client, 0, 0, &log, tgUpload, true)) << log.Text();
  EXPECT_EQ(ReadBytes(Served("store/sub/deeper/deep.7z")), "deep");
  EXPECT_EQ(ReadBytes(Served("store/sub/inner.7z")), "inner");

  // Downloads go into local folders that exist; they are not created.
  fs::create_directories(Local("down/sub"));
  ASSERT_TRUE(SyncFTP(Local("down/"), "store/", client, 0, 0, &log, tgDownload, false));
  EXPECT_EQ(ReadBytes(Local("down/top.7z")), "top");
  EXPECT_FALSE(fs::exists(Local("down/sub/inner.7z")));
  LineLogger recursive;
  EXPECT_FALSE(SyncFTP(Local("down/"), "store/", client, 0, 0, &recursive, tgDownload, true));
  EXPECT_EQ(ReadBytes(Local("down/sub/inner.7z")), "inner");
  EXPECT_EQ(CountOf(recursive.Text(), "(try 1 / 1)"), 1) << recursive.Text();

  // A single file goes into the remote path's folder under its own name.
  WriteBytes(Local("single.7z"), "single");
  ASSERT_TRUE(
      SyncFTP(Local("single.7z"), "store\\sub\\other.7z", client, 0, 0, &log, tgUpload, false));
  EXPECT_EQ(ReadBytes(Served("store/sub/single.7z")), "single");
  ASSERT_TRUE(
      SyncFTP(Local("back.7z"), "/store/sub/inner.7z", client, 0, 0, &log, tgDownload, false));
  EXPECT_EQ(ReadBytes(Local("back.7z")), "inner");
}

TEST_F(SyncFTPTest, UploadsOverTLS) {
  if (testsupport::OnWindows()) {
    GTEST_SKIP() << "Schannel under Wine 8 fails every TLS data connection (\"Failure when "
                    "receiving data from the peer\"); the log-in over TLS and the certificate "
                    "check run in FTPClientTest.ExplicitTLSChecksTheCertificate there";
  }
  const std::string cert = local_.Path("server.pem");
  ASSERT_TRUE(FtpTestServer::MakeCertificate(cert));
  fs::create_directory(Local("backup"));
  WriteBytes(Local("backup/a.7z"), Pattern(200000, 3));
  WriteBytes(Local("backup/b.7z"), Pattern(100, 4));
  FtpTestServer::Options options = ServerOptions();
  options.TlsCert = cert;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  TFTPClient client;
  client.Configure(TURL("ftps://tester:secret@" + server.Host() + "/safe"));
  client.SetCAFile(cert);
  LineLogger log;
  ASSERT_TRUE(SyncFTP(Local("backup/"), "safe", client, 0, 0, &log, tgUpload, false))
      << log.Text() << server.Log();
  EXPECT_EQ(log.Count("Uploading: "), 2);
  EXPECT_EQ(ReadBytes(Served("safe/a.7z")), Pattern(200000, 3));
  LineLogger again;
  ASSERT_TRUE(SyncFTP(Local("backup/"), "safe", client, 0, 0, &again, tgUpload, false));
  EXPECT_EQ(again.Count("Skipping upload: "), 2) << again.Text();
}

}  // namespace
