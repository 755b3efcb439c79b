// Several connections at once: every file arrives whole whatever connection carried it, a server
// that allows fewer connections gets fewer, and a failure or a cancel on one connection ends the
// attempt for all of them without a part under a real name.
#include "net/uUploadLanes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "FtpTestFixture.h"
#include "TestSupport.h"
#include "net/uFTP.h"
#include "net/uFTPTarget.h"
#include "net/uSync.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::FtpTestServer;
using testsupport::LineLogger;
using testsupport::Pattern;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

constexpr int kFiles = 12;

class UploadLanesTest : public testsupport::FtpFixture {
 protected:
  // kFiles archives of different sizes; file i's bytes are Pattern(Size(i), i).
  void Archives() const {
    for (int i = 0; i < kFiles; ++i) WriteBytes(local_.Path(Name(i)), Pattern(Size(i), i));
  }
  static std::string Name(int i) { return "a" + std::to_string(i) + ".7z"; }
  static size_t Size(int i) { return 1000 + 7919 * static_cast<size_t>(i); }

  // timeoutMs bounds each upload (the client's default when 0).
  bool Sync(const FtpTestServer& server, LineLogger& log, TSyncFTPReport& report,
            int32_t retries = 0, int timeoutMs = 0) const {
    TFTPClient client;
    Configure(client, server);
    if (timeoutMs > 0) {
      platform::FtpLimits limits;
      limits.CommandLimitMs = timeoutMs;
      limits.FloorBytesPerSecond = 1 << 20;
      client.SetLimits(limits);
    }
    TSyncPolicy policy;
    policy.Retries = retries;
    policy.PausesMs = {10};
    policy.JournalFolder = JournalFolder();
    return SyncFTP(local_.Folder(), "", client, policy, &log, tgUpload, recursive_, &report);
  }

  // The served names: each real name whole, or absent when allowAbsent; no name of ours left.
  void ExpectWholeOrAbsent(bool allowAbsent) const {
    for (int i = 0; i < kFiles; ++i) {
      if (allowAbsent && !fs::exists(Served(Name(i)))) continue;
      EXPECT_EQ(ReadBytes(Served(Name(i))), Pattern(Size(i), i)) << Name(i);
    }
  }

  // A sync that a Ctrl+C ends after afterMs: it ends cancelled after one attempt. The time it took.
  std::chrono::steady_clock::duration CancelledSync(const FtpTestServer& server, LineLogger& log,
                                                    TSyncFTPReport& report, int afterMs) const {
    std::thread canceller([afterMs] {
      std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
      CancelFTPSync();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Sync(server, log, report, 5)) << log.Text();
    canceller.join();
    EXPECT_TRUE(report.Cancelled) << log.Text();
    EXPECT_EQ(report.FailedAttempts, 1) << log.Text();
    return std::chrono::steady_clock::now() - start;
  }

  void ExpectNoNameOfOurs(const LineLogger& log) const {
    for (const auto& entry : fs::directory_iterator(root_.Folder())) {
      EXPECT_EQ(entry.path().filename().string().find(".quorvel-"), std::string::npos)
          << entry.path() << "\n" << log.Text();
    }
  }

  void ClearServed() const {
    for (const auto& entry : fs::directory_iterator(root_.Folder())) fs::remove_all(entry.path());
  }

  // A large folder's files, "g00.7z" on, in folder ("" or "s/"), of the sizes given; file i's
  // bytes are Pattern(size, i). Their names from the root.
  std::vector<std::string> LargeFolder(const std::vector<size_t>& sizes,
                                       const std::string& folder = "") const {
    if (!folder.empty()) fs::create_directories(local_.Path(folder));
    std::vector<std::string> names;
    for (size_t i = 0; i < sizes.size(); ++i) {
      names.push_back(folder + (i < 10 ? "g0" : "g") + std::to_string(i) + ".7z");
      WriteBytes(local_.Path(names.back()), Pattern(sizes[i], static_cast<int>(i)));
    }
    return names;
  }

  // LargeFolder's served names: each whole, or absent when allowAbsent.
  void ExpectLargeFolder(const std::vector<std::string>& names, const std::vector<size_t>& sizes,
                         bool allowAbsent) const {
    for (size_t i = 0; i < names.size(); ++i) {
      if (allowAbsent && !fs::exists(Served(names[i]))) continue;
      EXPECT_EQ(ReadBytes(Served(names[i])), Pattern(sizes[i], static_cast<int>(i))) << names[i];
    }
  }

  bool recursive_ = false;

  // The client ports that stored files (those whose path begins with path), from the server's
  // log of commands.
  static std::set<std::string> StoringConnections(const std::string& log,
                                                  const std::string& path = "") {
    std::set<std::string> ports;
    const std::regex store(R"(:(\d+)-\[[^\]]*\] <- STOR )" + path);
    for (auto it = std::sregex_iterator(log.begin(), log.end(), store);
         it != std::sregex_iterator(); ++it) {
      ports.insert((*it)[1].str());
    }
    return ports;
  }
};

// Files go up over up to four connections at once; a server that answers 421 to more than two
// connections gets two, and the run is no worse for it.
TEST_F(UploadLanesTest, FilesGoUpOverSeveralConnectionsAndFewerWhereTheServerSaysSo) {
  struct Case {
    int maxConnections;
    size_t most;
    bool fewer;
  };
  for (const Case& c : {Case{0, 4, false}, Case{2, 2, true}}) {
    SCOPED_TRACE(c.maxConnections);
    for (const auto& entry : fs::directory_iterator(root_.Folder())) fs::remove(entry.path());
    Archives();
    FtpTestServer::Options options = ServerOptions();
    options.MaxConnections = c.maxConnections;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    LineLogger log;
    TSyncFTPReport report;
    ASSERT_TRUE(Sync(server, log, report)) << log.Text() << server.Log();
    ExpectWholeOrAbsent(false);
    EXPECT_EQ(report.Warnings, 0) << log.Text();
    const std::set<std::string> ports = StoringConnections(server.Log());
    EXPECT_GE(ports.size(), 2u) << server.Log();
    EXPECT_LE(ports.size(), c.most) << server.Log();
    EXPECT_EQ(CountOf(log.Text(), "A further connection could not be used"), c.fewer ? 2 : 0)
        << log.Text();
    ExpectNoNameOfOurs(log);
    EXPECT_EQ(ReadBytes(JournalFolder() + "Transfers.journal"), "");
  }
}

// A connection that fails in the middle of one upload (the server resets it and never answers
// for it) ends the attempt; the others finish the file they carry and start no other; the next
// attempt uploads what is missing.
TEST_F(UploadLanesTest, ALostConnectionEndsTheAttemptAndTheNextOneCompletesIt) {
  Archives();
  FtpTestServer::Options options = ServerOptions();
  options.DropUploadAfter = 20000;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  TSyncFTPReport report;
  ASSERT_TRUE(Sync(server, log, report, 1, 2000)) << log.Text();
  EXPECT_EQ(report.FailedAttempts, 1) << log.Text() << server.Log();
  ExpectWholeOrAbsent(false);
  ExpectNoNameOfOurs(log);
  EXPECT_EQ(ReadBytes(JournalFolder() + "Transfers.journal"), "");
}

// pyftpdlib's stock server, one loop for every client, loses track of active data connections
// that one client opens at once (an upload then waits until its time runs out): after such an
// attempt the Copy goes on over one connection and succeeds.
TEST_F(UploadLanesTest, AServerThatLosesTrackOfSeveralConnectionsGetsOne) {
  Archives();
  FtpTestServer::Options options = ServerOptions();
  options.OneLoop = true;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  TSyncFTPReport report;
  ASSERT_TRUE(Sync(server, log, report, 2, 2000)) << log.Text();
  ExpectWholeOrAbsent(false);
  ExpectNoNameOfOurs(log);
  EXPECT_LE(report.FailedAttempts, 1) << log.Text();
  EXPECT_EQ(CountOf(log.Text(), "Further attempts of this Copy upload over one connection."),
            report.FailedAttempts)
      << log.Text();
}

// Ctrl+C stops every connection at once: the Copy ends cancelled, each real name holds a whole
// file or none, and the next run completes the upload.
TEST_F(UploadLanesTest, ACancelStopsEveryConnection) {
  Archives();
  FtpTestServer::Options options = ServerOptions();
  options.ReadLimit = 30000;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  TSyncFTPReport report;
  EXPECT_LT(CancelledSync(server, log, report, 300), std::chrono::seconds(10));
  ExpectWholeOrAbsent(true);

  LineLogger again;
  TSyncFTPReport second;
  ASSERT_TRUE(Sync(server, again, second)) << again.Text();
  ExpectWholeOrAbsent(false);
  ExpectNoNameOfOurs(again);
}

// Two names that a server blind to case takes for one (archives made on a system that tells case
// apart) never go up at once: their temporary names are one file there too, and one connection's
// rename would put a mixture of both under the real name while the other still writes it. They
// go up one after the other, each whole.
TEST_F(UploadLanesTest, NamesThatDifferOnlyInCaseGoUpOneAfterTheOther) {
  const std::string upper = Pattern(600000, 1);
  const std::string lower = Pattern(200000, 2);
  WriteBytes(local_.Path("Data.7z"), upper);
  WriteBytes(local_.Path("data.7z"), lower);
  for (int i = 0; i < 4; ++i) WriteBytes(local_.Path(Name(i)), Pattern(Size(i), i));
  FtpTestServer::Options options = ServerOptions();
  options.FoldCase = true;
  options.ReadLimit = 200000;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  std::atomic<bool> running{true};
  std::atomic<int> mixtures{0};
  std::thread watcher([&] {
    while (running) {
      std::error_code error;
      if (fs::exists(Served("data.7z"), error)) {
        const std::string held = ReadBytes(Served("data.7z"));
        if (held != upper && held != lower) ++mixtures;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  LineLogger log;
  TSyncFTPReport report;
  const bool done = Sync(server, log, report, 2);
  running = false;
  watcher.join();
  ASSERT_TRUE(done) << log.Text();
  EXPECT_EQ(mixtures, 0);
  EXPECT_EQ(report.FailedAttempts, 0) << log.Text();
  EXPECT_EQ(ReadBytes(Served("data.7z")), lower);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadBytes(Served(Name(i))), Pattern(Size(i), i));
}

// A further connection that cannot even be made (no memory, no handle) is no failure either: the
// files go over the connections that run, and those already started are waited for.
TEST_F(UploadLanesTest, AConnectionThatCannotBeMadeLeavesTheFilesToTheOthers) {
  Archives();
  FtpTestServer server(ServerOptions());
  ASSERT_TRUE(server.Running());
  TFTPClient first;
  Configure(first, server);
  TFTPTarget main(first, nullptr);
  main.Open();
  TFTPClient nowhere;  // no host: its connection fails when opened
  int made = 0;
  TUploadLanes lanes(
      [&]() -> std::unique_ptr<TTarget> {
        if (++made > 1) throw std::bad_alloc();
        return std::make_unique<TFTPTarget>(nowhere, nullptr);
      },
      3, nullptr);
  std::vector<TUploadWork> works;
  for (int i = 0; i < kFiles; ++i) works.push_back({local_.Path(Name(i)), Name(i)});
  TLaneTally tally;
  lanes.Run(main, "", works,
            [](TTarget& target, TLaneTally&, const TUploadWork& work) {
              target.Store(work.LocalFile, work.Name, {});
            },
            tally);
  EXPECT_EQ(made, 2);
  ExpectWholeOrAbsent(false);
  lanes.Close();
  main.Close();
}

// A server that leaves further connections without a greeting or without replies after the
// log-in, or refuses their log-in with 530, costs the run nothing: once the first connection has
// taken every file, the silent ones are given up rather than waited for (30 s each), and a Ctrl+C
// ends the wait at once. Every file is whole or absent, none is left half under its real name.
TEST_F(UploadLanesTest, FurtherConnectionsThatNeverAnswerOrAreRefused) {
  struct Case {
    const char* extra;
    bool cancel;
  };
  for (const Case& c : {Case{"no-greeting", true}, Case{"mute", true}, Case{"no-greeting", false},
                        Case{"mute", false}, Case{"login-530", false}}) {
    SCOPED_TRACE(std::string(c.extra) + (c.cancel ? " with Ctrl+C" : ""));
    ClearServed();
    Archives();
    FtpTestServer::Options options = ServerOptions();
    options.ExtraAfter = 2;
    options.Extra = c.extra;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    std::thread canceller([&c] {
      if (!c.cancel) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      CancelFTPSync();
    });
    LineLogger log;
    TSyncFTPReport report;
    const auto start = std::chrono::steady_clock::now();
    const bool done = Sync(server, log, report, 3);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << log.Text();
    ExpectWholeOrAbsent(c.cancel);
    if (!c.cancel) {
      EXPECT_TRUE(done) << log.Text();
      EXPECT_EQ(report.FailedAttempts, 0) << log.Text();
      EXPECT_EQ(StoringConnections(server.Log()).size(), 2u) << server.Log();
      ExpectNoNameOfOurs(log);
      // Given up for want of work, not as unusable.
      EXPECT_EQ(log.Text().find("could not be used") == std::string::npos,
                std::string(c.extra) != "login-530")
          << log.Text();
    }
  }
}

// A further connection that the server refuses (421 beyond two connections, 530 to the log-in) is
// not asked again in the Copy's later folders, and one that never gets ready (no greeting, no
// replies after the log-in) is given up after two folders: a server that counts refused log-ins
// or connections may lock the account or the address out. One line in the log for each refusal.
TEST_F(UploadLanesTest, AFurtherConnectionIsNotMadeAnewForEveryFolder) {
  struct Case {
    int maxConnections;
    const char* extra;
    int refusals;  // lines in the log
  };
  const std::vector<std::string> folders = {"", "s/", "s/t/", "u/"};
  recursive_ = true;
  for (const Case& c :
       {Case{2, "", 2}, Case{0, "login-530", 2}, Case{0, "no-greeting", 0}, Case{0, "mute", 0}}) {
    SCOPED_TRACE(c.maxConnections > 0 ? "421" : c.extra);
    ClearServed();
    // The first connection takes each folder's first file, large and slow to go up (seconds):
    // the others ask in time even on a loaded machine.
    const auto size = [](int i) -> size_t { return i == 0 ? 300000 : 2000; };
    for (const std::string& folder : folders) {
      fs::create_directories(local_.Path(folder));
      for (int i = 0; i < 4; ++i) WriteBytes(local_.Path(folder + Name(i)), Pattern(size(i), i));
    }
    FtpTestServer::Options options = ServerOptions();
    options.MaxConnections = c.maxConnections;
    options.ExtraAfter = c.maxConnections > 0 ? 0 : 2;
    options.Extra = c.extra;
    options.ReadLimit = 150000;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    LineLogger log;
    TSyncFTPReport report;
    ASSERT_TRUE(Sync(server, log, report)) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "A further connection could not be used"), c.refusals)
        << log.Text();
    // Two that work, and at most two tries of each of the other two.
    EXPECT_LE(CountOf(server.Log(), "FTP session opened"), 6) << server.Log();
    for (const std::string& folder : folders) {
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ReadBytes(Served(folder + Name(i))), Pattern(size(i), i)) << folder << i;
      }
    }
  }
}

// Whichever connection carried a file, the local file takes the time the server stamped on it,
// also where the server lists its local time (LIST only): the next run finds every file up to
// date.
TEST_F(UploadLanesTest, EveryFileTakesTheServersTimeWhicheverConnectionCarriedIt) {
  Archives();
  FtpTestServer::Options options = ServerOptions();
  options.NoMLSD = true;
  options.LocalTimes = true;
  options.TimeZone = "JST-9";
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  TSyncFTPReport report;
  ASSERT_TRUE(Sync(server, log, report)) << log.Text();
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_NEAR(testsupport::Modified(local_.Path(Name(i))),
                testsupport::Modified(Served(Name(i))), 1)
        << Name(i);
  }
  LineLogger again;
  TSyncFTPReport second;
  ASSERT_TRUE(Sync(server, again, second)) << again.Text();
  EXPECT_EQ(again.Count("Skipping upload: "), kFiles) << again.Text();
  EXPECT_EQ(second.Warnings, 0) << again.Text();
}

// Where the server will neither rename over a file nor delete one, every old copy stays aside
// with one warning each, counted once whichever connection met it; the server user's files that
// look like ours stay untouched, with one warning for all.
TEST_F(UploadLanesTest, WarningsOfEveryConnectionCountOnceAndLookAlikesStay) {
  Archives();
  for (int i = 0; i < kFiles; ++i) {
    WriteBytes(Served(Name(i)), "old " + std::to_string(i));
    testsupport::SetModified(Served(Name(i)), testsupport::UnixNow() - 7 * 86400);
    WriteBytes(Served(Name(i) + ".quorvel-0badf00d.tmp"), "the user's " + std::to_string(i));
  }
  FtpTestServer::Options options = ServerOptions();
  options.NoRenameOver = true;
  options.Refuse = {"DELE"};
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  TSyncFTPReport report;
  ASSERT_TRUE(Sync(server, log, report)) << log.Text();
  ExpectWholeOrAbsent(false);
  EXPECT_EQ(CountOf(log.Text(), "Cannot delete the old copy"), kFiles) << log.Text();
  EXPECT_EQ(CountOf(log.Text(), "looks like a temporary file of Quorvel"), 1) << log.Text();
  EXPECT_EQ(report.Warnings, kFiles + 1) << log.Text();
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(ReadBytes(Served(Name(i) + ".quorvel-0badf00d.tmp")),
              "the user's " + std::to_string(i));
  }
}

// The connections go from folder to folder with the upload, whichever of them carried a large
// file while the others waited; every file lands whole in its own folder.
TEST_F(UploadLanesTest, TheConnectionsGoFromFolderToFolder) {
  const std::vector<std::string> files = {"c0.7z", "c1.7z", "c2.7z", "c3.7z", "s/d0.7z",
                                          "s/d1.7z", "s/d2.7z", "s/t/e0.7z", "s/t/e1.7z",
                                          "u/f0.7z"};
  recursive_ = true;
  for (const char* big : {"a_big.7z", "b_big.7z"}) {  // taken by the first connection, or not
    SCOPED_TRACE(big);
    ClearServed();
    for (const auto& entry : fs::directory_iterator(local_.Folder())) fs::remove_all(entry.path());
    WriteBytes(local_.Path(big), Pattern(1500000, 9));
    for (size_t i = 0; i < files.size(); ++i) {
      fs::create_directories(fs::path(local_.Path(files[i])).parent_path());
      WriteBytes(local_.Path(files[i]), Pattern(3000 + i, static_cast<int>(i)));
    }
    FtpTestServer::Options options = ServerOptions();
    options.ReadLimit = 500000;
    options.Checksums = "HASH";
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    LineLogger log;
    TSyncFTPReport report;
    ASSERT_TRUE(Sync(server, log, report)) << log.Text();
    EXPECT_EQ(report.FailedAttempts, 0) << log.Text();
    EXPECT_EQ(ReadBytes(Served(big)), Pattern(1500000, 9));
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(ReadBytes(Served(files[i])), Pattern(3000 + i, static_cast<int>(i))) << files[i];
    }
    EXPECT_EQ(ReadBytes(JournalFolder() + "Transfers.journal"), "");
  }
}

// Several connections are kept where they bring more files per second than one alone, and only
// there; one slow reply does not sway the medians.
TEST(LaneGainTest, TheMediansDecide) {
  struct Case {
    const char* what;
    std::vector<TLaneSample> samples;
    double gain;
  };
  const std::vector<Case> cases = {
      {"side by side", {{1, 0.01}, {1, 0.01}, {4, 0.01}, {4, 0.012}, {4, 0.01}}, 4.0},
      {"one at a time", {{1, 0.01}, {1, 0.01}, {4, 0.04}, {4, 0.04}, {4, 0.041}}, 1.0},
      {"slower together", {{1, 0.01}, {1, 0.01}, {4, 0.08}, {4, 0.08}, {4, 0.07}}, 0.5},
      {"one slow reply",
       {{1, 0.01}, {1, 2.0}, {1, 0.01}, {2, 0.01}, {2, 3.0}, {2, 0.01}}, 2.0},
      {"one at a time, sizes known",
       {{1, 0.01, 5000}, {1, 0.01, 5000}, {4, 0.04, 5000}, {4, 0.04, 5000}}, 1.0},
      // A file's time grows with its size: smaller ones alone make files per second too low,
      // larger ones bytes per second.
      {"small ones alone",
       {{1, 0.05, 2000}, {1, 0.05, 2000}, {1, 0.05, 2000}, {4, 2.0, 100000}, {4, 2.0, 100000}},
       5.0},
      {"large ones alone",
       {{1, 2.0, 100000}, {1, 2.0, 100000}, {1, 2.0, 100000}, {4, 0.05, 2000}, {4, 0.05, 2000}},
       160.0},
      {"none alone", {{4, 0.01}, {4, 0.01}}, 0},
      {"none together", {{1, 0.01}, {1, 0.01}}, 0},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LaneGain(c.samples), c.gain, 0.01) << c.what;
  }
}

// The gauge times files within a factor of two of the folder's median size, either way, whatever
// the sizes: empty files are like one another, and sparse files of exabytes, which a file system
// such as tmpfs holds, neither overflow the arithmetic nor pass for small ones.
TEST(LikeSizedTest, WithinAFactorOfTwoOfTheMedian) {
  constexpr int64_t kHuge = (int64_t{1} << 62) + 1;
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* what;
    std::vector<int64_t> sizes;
    std::vector<bool> like;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"all empty", {0, 0, 0}, {true, true, true}},
      {"empty among others", {0, 1000, 1000}, {false, true, true}},
      {"the bounds",
       {499, 500, 1000, 1000, 1000, 2000, 2001},
       {false, true, true, true, true, true, false}},
      {"one huge among small", {1000, kMost, 1000, 1000}, {true, false, true, true}},
      {"all huge", {kHuge, kHuge, kMost}, {true, true, true}},
      {"small among huge", {kHuge, 1000, kHuge}, {true, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LikeSized(c.sizes), c.like) << c.what;
  }
}

// A server that serves one command at a time gains nothing from further connections: after a
// folder of many files has shown it, the Copy's uploads go on over one connection, into its later
// folders too. A server that serves connections side by side keeps them all. Every file lands
// whole either way.
TEST_F(UploadLanesTest, AServerThatServesOneCommandAtATimeGetsOneConnection) {
  constexpr int kMany = 30;
  constexpr int kLater = 4;
  recursive_ = true;
  const auto many = [](int i) { return "m" + std::to_string(i) + ".7z"; };
  const auto later = [](int i) { return "s/later" + std::to_string(i) + ".7z"; };
  for (int i = 0; i < kMany; ++i) WriteBytes(local_.Path(many(i)), Pattern(2000 + i, i));
  fs::create_directories(local_.Path("s"));
  for (int i = 0; i < kLater; ++i) WriteBytes(local_.Path(later(i)), Pattern(3000 + i, i));
  for (const bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "one at a time" : "side by side");
    ClearServed();
    FtpTestServer::Options options = ServerOptions();
    // Long enough that the server's share of each upload dwarfs the client's own (tens of
    // milliseconds under Wine, more on a loaded machine), which several connections do overlap
    // on any server.
    options.ReplyDelay = 0.08;
    options.SerialReplies = serial;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    LineLogger log;
    TSyncFTPReport report;
    ASSERT_TRUE(Sync(server, log, report)) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "serves several connections no faster than one"), serial ? 1 : 0)
        << log.Text();
    for (int i = 0; i < kMany; ++i) EXPECT_EQ(ReadBytes(Served(many(i))), Pattern(2000 + i, i));
    for (int i = 0; i < kLater; ++i) EXPECT_EQ(ReadBytes(Served(later(i))), Pattern(3000 + i, i));
    // The later folder's files, by the connections that stored them.
    const std::string text = server.Log();
    const std::set<std::string> ports = StoringConnections(text, "/s/later");
    if (serial) {
      EXPECT_EQ(ports.size(), 1u) << text;
    } else {
      EXPECT_GE(ports.size(), 2u) << text;
    }
    EXPECT_EQ(ReadBytes(JournalFolder() + "Transfers.journal"), "");
  }
}

// A connection lost while the Copy's own connection still goes alone in a large folder (the
// others wait to be measured against it) fails an attempt in which one connection worked: the
// next attempt uses several again. Lost once the others are at work, it makes the further
// attempts go over one.
TEST_F(UploadLanesTest, ALossBeforeTheOthersWorkLeavesThemToTheNextAttempt) {
  struct Case {
    const char* what;
    size_t small;  // the first files, small enough to go up whole (most of them: they are timed)
    int oneLines;  // "Further attempts ... over one connection."
  };
  for (const Case& c : {Case{"alone", 0, 0}, Case{"several at work", 26, 1}}) {
    SCOPED_TRACE(c.what);
    ClearServed();
    for (const auto& entry : fs::directory_iterator(local_.Folder())) fs::remove_all(entry.path());
    std::vector<size_t> sizes(30, 40000);
    for (size_t i = 0; i < c.small; ++i) sizes[i] = 3000;
    const std::vector<std::string> names = LargeFolder(sizes);
    FtpTestServer::Options options = ServerOptions();
    options.DropUploadAfter = 20000;
    FtpTestServer server(options);
    ASSERT_TRUE(server.Running());
    LineLogger log;
    TSyncFTPReport report;
    ASSERT_TRUE(Sync(server, log, report, 1, 2000)) << log.Text();
    EXPECT_EQ(report.FailedAttempts, 1) << log.Text();
    EXPECT_EQ(CountOf(log.Text(), "Further attempts of this Copy upload over one connection."),
              c.oneLines)
        << log.Text();
    // The lost connection's, and those of the next attempt.
    const std::set<std::string> ports = StoringConnections(server.Log());
    if (c.oneLines == 0) {
      EXPECT_GE(ports.size(), 3u) << server.Log();
    }
    ExpectLargeFolder(names, sizes, false);
    ExpectNoNameOfOurs(log);
    EXPECT_EQ(ReadBytes(JournalFolder() + "Transfers.journal"), "");
  }
}

// Ctrl+C while the further connections wait for the first files of a large folder to go up alone
// ends the run at once, cancelled, with every real name whole or absent.
TEST_F(UploadLanesTest, ACancelWhileTheOthersWaitEndsTheRunAtOnce) {
  const std::vector<size_t> sizes(30, 300000);
  const std::vector<std::string> names = LargeFolder(sizes);
  FtpTestServer::Options options = ServerOptions();
  options.ReadLimit = 100000;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  TSyncFTPReport report;
  EXPECT_LT(CancelledSync(server, log, report, 1500), std::chrono::seconds(5)) << log.Text();
  EXPECT_EQ(StoringConnections(server.Log()).size(), 1u) << server.Log();
  ExpectLargeFolder(names, sizes, true);
}

// Connections kept from an earlier folder wait, idle, while the first files of a large folder go
// up alone; a server that closes idle connections has closed them by then. They connect anew
// rather than being given up for the rest of the Copy.
TEST_F(UploadLanesTest, ConnectionsClosedWhileTheyWaitConnectAnew) {
  recursive_ = true;
  // The root's first file is large enough for the others to connect while the first connection
  // carries it, and small enough for them not to wait long for it.
  WriteBytes(local_.Path("a0.7z"), Pattern(150000, 0));
  for (int i = 1; i < 4; ++i) WriteBytes(local_.Path(Name(i)), Pattern(Size(i), i));
  // Of like size, so that the first go up alone: over two seconds for those at the server's pace
  // below, longer than it keeps an idle connection.
  const std::vector<size_t> sizes(24, 2000);
  const std::vector<std::string> names = LargeFolder(sizes, "s/");
  FtpTestServer::Options options = ServerOptions();
  options.ReadLimit = 100000;
  options.ReplyDelay = 0.05;
  options.IdleTimeout = 1.5;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  TSyncFTPReport report;
  ASSERT_TRUE(Sync(server, log, report)) << log.Text() << server.Log();
  EXPECT_EQ(report.FailedAttempts, 0) << log.Text();
  EXPECT_EQ(CountOf(log.Text(), "could not be used"), 0) << log.Text();
  // Closed while the uploads went on, not only once they were done.
  const std::string commands = server.Log();
  EXPECT_LT(commands.find("421 Control connection timed out"), commands.rfind("<- STOR /s/g"))
      << commands;
  EXPECT_GE(StoringConnections(server.Log(), "/s/g").size(), 2u) << server.Log();
  ExpectLargeFolder(names, sizes, false);
}

// A server that serves connections side by side, each at its own pace (a limit per connection),
// keeps them all where the folder's first files are smaller than the rest: only files of like
// size are timed, alone and together.
TEST_F(UploadLanesTest, ASideBySideServerKeepsSeveralConnectionsWhereTheFirstFilesAreSmall) {
  std::vector<size_t> sizes(30, 20000);  // most of a second each at the pace below
  for (size_t i = 0; i < 3; ++i) sizes[i] = 2000;
  const std::vector<std::string> names = LargeFolder(sizes);
  FtpTestServer::Options options = ServerOptions();
  options.ReplyDelay = 0.01;
  options.ReadLimit = 30000;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  LineLogger log;
  TSyncFTPReport report;
  ASSERT_TRUE(Sync(server, log, report)) << log.Text();
  EXPECT_EQ(CountOf(log.Text(), "serves several connections no faster than one"), 0) << log.Text();
  EXPECT_GE(StoringConnections(server.Log()).size(), 3u) << server.Log();
  ExpectLargeFolder(names, sizes, false);
}

}  // namespace
