// Synchronisation against a real ProFTPD in the setups admins run: MLSD, LIST only with times in
// UTC, and LIST only with times in the server's local time far east and west of UTC, with this
// process in UTC and in another zone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "FtpProftpdServer.h"
#include "FtpTestFixture.h"
#include "TestSupport.h"
#include "files/uTransferNames.h"
#include "net/uFTP.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::LineLogger;
using testsupport::Modified;
using testsupport::Pattern;
using testsupport::ProftpdServer;
using testsupport::ReadBytes;
using testsupport::SetModified;
using testsupport::WriteBytes;

int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class ProftpdSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string why = ProftpdServer::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
  }

  static void Configure(TFTPClient& client, const ProftpdServer& server) {
    client.SetHost(server.Host());
    client.SetUsername(ProftpdServer::kUser);
    client.SetPassword(ProftpdServer::kPassword);
  }

  std::string Local(const std::string& name) const { return local_.Path(name); }
  std::string Served(const std::string& name) const { return root_.Path(name); }

  // One run with a client of its own, as a Copy makes it.
  bool Sync(const ProftpdServer& server, const std::string& folder, LineLogger& log) {
    TFTPClient client;
    Configure(client, server);
    return SyncFTP(local_.Path(folder) + "/", folder, client, 5, 10, &log, tgUpload, false);
  }

  testsupport::ScopedTempDir root_;
  testsupport::ScopedTempDir local_;
};

struct ServerSetup {
  const char* name;
  bool facts;
  bool timesGMT;
  const char* zone;
  const char* basis;  // the time basis the run measures; empty where none is needed
};

const ServerSetup kSetups[] = {
    {"MLSD", true, false, "Asia/Tokyo", ""},
    {"LIST in UTC", false, true, "", "Server times are UTC+0:00."},
    {"LIST in Tokyo time", false, false, "Asia/Tokyo", "Server times are UTC+9:00."},
    {"LIST in New York time", false, false, "America/New_York", "Server times are UTC-"},
};

// The upload cases in every setup: a first upload into a missing folder, a run with nothing
// changed, a change of size, and a change of the same size in a later minute. The server's
// copies are byte-identical to the local files, and the local files carry the server's times.
TEST_F(ProftpdSyncTest, UploadsDecideRightInEveryTimeZone) {
  for (const ServerSetup& setup : kSetups) {
    for (const char* clientZone : {"UTC0", "Australia/Adelaide"}) {
      SCOPED_TRACE(std::string(setup.name) + ", client in " + clientZone);
      const testsupport::ScopedTimeZone zone(clientZone);
      const std::string folder = std::string(setup.facts ? "mlsd" : "list") +
                                 (setup.timesGMT ? "-utc" : "-") + setup.zone + "-" + clientZone;
      std::string name = folder;
      for (char& c : name) c = c == '/' ? '_' : c;
      fs::create_directories(Local(name));
      const int64_t made = UnixNow() / 60 * 60 - 3 * 60;
      for (const char* file : {"a.7z", "b.7z", "c.7z"}) {
        WriteBytes(Local(name + "/" + file), Pattern(4000, *file));
        SetModified(Local(name + "/" + file), made);
      }
      ProftpdServer::Options options;
      options.Root = root_.Folder();
      options.Facts = setup.facts;
      options.TimesGMT = setup.timesGMT;
      options.TimeZone = setup.zone;
      ProftpdServer server(options);
      ASSERT_TRUE(server.Running()) << server.Log();

      LineLogger first;
      ASSERT_TRUE(Sync(server, name, first)) << first.Text() << server.Log();
      EXPECT_EQ(first.Count("Uploading: "), 3) << first.Text();
      EXPECT_EQ(CountOf(first.Text(), "remote "), 0) << first.Text();
      for (const char* file : {"a.7z", "b.7z", "c.7z"}) {
        const std::string served = Served(name + "/" + file);
        EXPECT_EQ(ReadBytes(served), Pattern(4000, *file));
        // MLST and MDTM give seconds, in UTC even where MDTM answers in the server's time.
        EXPECT_EQ(Modified(Local(name + "/" + file)), Modified(served)) << file;
      }
      // Each uploaded entry is read alone, by MLST or SIZE and MDTM, never by STAT or a listing.
      EXPECT_EQ(CountOf(server.Log(), "<- STAT "), 0);
      EXPECT_EQ(CountOf(server.Log(), "<- MLST /" + name + "/"), setup.facts ? 3 : 0);
      EXPECT_EQ(CountOf(server.Log(), "<- SIZE /" + name + "/"), setup.facts ? 0 : 3);
      EXPECT_EQ(CountOf(server.Log(), "<- MDTM /" + name + "/"), setup.facts ? 0 : 3);
      // mod_digest offers HASH: each new copy is checked by its SHA-256 before the rename.
      EXPECT_EQ(CountOf(server.Log(), "<- HASH /" + name + "/"), 3) << server.Log();
      // MDTM's time basis is measured only on an answer that follows the upload at once, and the
      // checksum of a large archive takes minutes: the time of each new copy is asked first.
      if (!setup.facts) {
        const std::string commands = server.Log();
        for (const char* file : {"a.7z", "b.7z", "c.7z"}) {
          const std::string copy = " /" + name + "/" + file + ".quorvel-";
          EXPECT_LT(commands.find("<- MDTM" + copy), commands.find("<- HASH" + copy))
              << file << "\n" << commands;
        }
      }
      // An empty folder needs no probe: no listed time is compared.
      EXPECT_EQ(CountOf(server.Log(), "<- STOR /" + name + "/quorvel-time-probe."), 0);

      LineLogger unchanged;
      ASSERT_TRUE(Sync(server, name, unchanged)) << unchanged.Text();
      EXPECT_EQ(unchanged.Count("Skipping upload: "), 3) << unchanged.Text();
      // A new client measures once with the probe, under a name of its own that nothing else
      // holds, and leaves nothing behind.
      EXPECT_EQ(CountOf(server.Log(), "<- STOR /" + name + "/quorvel-time-probe.quorvel-"),
                *setup.basis != 0 ? 1 : 0)
          << server.Log();
      if (*setup.basis != 0) {
        EXPECT_EQ(CountOf(unchanged.Text(), setup.basis), 1) << unchanged.Text();
      }

      // b grows; c keeps its size but changes a minute after its upload.
      WriteBytes(Local(name + "/b.7z"), Pattern(5000, 'B'));
      SetModified(Local(name + "/b.7z"), Modified(Local(name + "/b.7z")) + 60);
      WriteBytes(Local(name + "/c.7z"), Pattern(4000, 'C'));
      SetModified(Local(name + "/c.7z"), Modified(Served(name + "/c.7z")) + 60);
      LineLogger changed;
      ASSERT_TRUE(Sync(server, name, changed)) << changed.Text();
      EXPECT_EQ(changed.Count("Skipping upload: " + Local(name + "/a.7z")), 1) << changed.Text();
      EXPECT_EQ(changed.Count("Uploading: " + Local(name + "/b.7z")), 1) << changed.Text();
      EXPECT_EQ(changed.Count("Uploading: " + Local(name + "/c.7z")), 1) << changed.Text();
      for (const char* file : {"a.7z", "b.7z", "c.7z"}) {
        EXPECT_EQ(ReadBytes(Served(name + "/" + file)), ReadBytes(Local(name + "/" + file)));
      }
      for (const auto& entry : fs::directory_iterator(Served(name))) {
        EXPECT_FALSE(IsOwnTransferName(entry.path().filename().string())) << entry.path();
      }
    }
  }
}

// Where the server refuses PORT and EPRT, the same session goes over to passive data
// connections and says so once.
TEST_F(ProftpdSyncTest, RefusedPortUploadsPassively) {
  fs::create_directories(Local("up"));
  for (const char* file : {"a.7z", "b.7z"}) WriteBytes(Local(std::string("up/") + file), file);
  ProftpdServer::Options options;
  options.Root = root_.Folder();
  options.Facts = false;
  options.RefusePort = true;
  ProftpdServer server(options);
  ASSERT_TRUE(server.Running()) << server.Log();
  LineLogger log;
  ASSERT_TRUE(Sync(server, "up", log)) << log.Text() << server.Log();
  EXPECT_EQ(CountOf(log.Text(), "passive data connections are used"), 1) << log.Text();
  EXPECT_EQ(CountOf(log.Text(), "(try "), 0) << log.Text();
  EXPECT_EQ(ReadBytes(Served("up/b.7z")), "b.7z");
}

// Two runs uploading the same folder at once, the folder made by both: each copy on the server
// is whole, and neither run fails.
TEST_F(ProftpdSyncTest, TwoRunsAtOnce) {
  fs::create_directories(Local("both"));
  for (const char* name : {"a.7z", "b.7z", "c.7z"}) {
    WriteBytes(Local(std::string("both/") + name), Pattern(3u << 20, *name));
  }
  ProftpdServer::Options options;
  options.Root = root_.Folder();
  options.Facts = false;
  ProftpdServer server(options);
  ASSERT_TRUE(server.Running()) << server.Log();
  bool ok[2] = {false, false};
  std::string texts[2];
  auto run = [&](int i) {
    LineLogger log;
    ok[i] = Sync(server, "both", log);
    texts[i] = log.Text();
  };
  std::thread first(run, 0);
  std::thread second(run, 1);
  first.join();
  second.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(ok[i]) << texts[i];
    EXPECT_EQ(CountOf(texts[i], "(try "), 0) << texts[i];
  }
  for (const char* name : {"a.7z", "b.7z", "c.7z"}) {
    EXPECT_TRUE(ReadBytes(Served(std::string("both/") + name)) == Pattern(3u << 20, *name)) << name;
  }
}

// A refused log-in is one attempt; the password shows nowhere.
TEST_F(ProftpdSyncTest, WrongPasswordIsOneAttempt) {
  fs::create_directories(Local("up"));
  WriteBytes(Local("up/a.7z"), "a");
  ProftpdServer::Options options;
  options.Root = root_.Folder();
  ProftpdServer server(options);
  ASSERT_TRUE(server.Running()) << server.Log();
  TFTPClient client;
  Configure(client, server);
  client.SetPassword("Wr0ng-Pa55");
  LineLogger log;
  TSyncFTPReport report;
  EXPECT_FALSE(SyncFTP(Local("up/"), "up", client, 5, 10, &log, tgUpload, false, &report));
  EXPECT_EQ(report.FailedAttempts, 1);
  EXPECT_EQ(CountOf(log.Text(), "(try 1 / 6)"), 1) << log.Text();
  EXPECT_EQ(CountOf(log.Text(), "(try 2"), 0) << log.Text();
  EXPECT_EQ(CountOf(server.Log(), "<- PASS"), 1) << server.Log();
  EXPECT_EQ(CountOf(log.Text() + report.LastError, "Wr0ng-Pa55"), 0);
}

}  // namespace
