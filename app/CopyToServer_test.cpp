// Copy to an FTP server end to end: the real program with a script, the real 7z, real FTP
// servers on 127.0.0.1, and the console and the log read back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "BackupRunFixture.h"
#include "FtpProftpdServer.h"
#include "FtpTestServer.h"
#include "TestSupport.h"
#include "platform/Environment.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::FtpTestServer;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

class CopyToServerTest : public testsupport::BackupRunTest {
 protected:
  void Script(const std::string& text) { BackupRunTest::Script("s.txt", text); }
  std::string Run() { return RunScript("s.txt"); }
  std::string Archive() const { return BackupRunTest::Archive("s.7z"); }
};

// A Copy that fails for good says so in one console line that names the target without its
// password and gives the last error; the password shows nowhere, and a refused log-in or an
// unusable address is one attempt.
TEST_F(CopyToServerTest, FailureIsOneConsoleLineWithoutThePassword) {
  testsupport::ScopedTempDir served;
  FtpTestServer::Options options;
  options.Root = served.Folder();
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  std::string closed;
  {
    FtpTestServer gone(options);
    closed = gone.Host();
  }
  struct Case {
    std::string address;
    std::string shown;  // the target as the console line names it
    int attempts;
    const char* error;  // part of the last error
  };
  const Case cases[] = {
      {"ftp://tester:Wr0ngPa55@" + server.Host() + "/b",
       "ftp://tester:*****@" + server.Host() + "/b", 1, "Cannot connect to "},
      {"ftp://tester:Wr0ngPa55", "ftp://tester:*****", 1, "no valid host"},
      {"ftp://tester:Wr0ngPa55/b", "ftp://tester:*****/b", 1, "no valid host"},
      {"ftp://tester:Wr0ngPa55@" + closed + "/b", "ftp://tester:*****@" + closed + "/b", 6,
       "Cannot connect to "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    fs::remove_all(Root() + "config");
    fs::remove_all(Root() + "out");
    Script("Include " + Root() + "data/top.txt\nPack\nCopy " + c.address + "\n");
    const std::string console = Run();
    const std::string log = LogText();
    const std::string line = "Error: Copy to " + c.shown + " failed: ";
    EXPECT_TRUE(console.starts_with(line)) << console;
    EXPECT_EQ(CountOf(console, "Copy to "), 1) << console;
    EXPECT_EQ(CountOf(console, "Finished with 1 failure and 0 warnings"), 1) << console;
    EXPECT_NE(console.find(c.error), std::string::npos) << console;
    EXPECT_EQ(CountOf(log, " (try "), c.attempts) << log;
    EXPECT_EQ(CountOf(console + log, "Wr0ngPa55"), 0) << console << log;
    EXPECT_EQ(CountOf(console + log, "Invalid FTP host"), 0);
  }
}

// A Copy that needed a second attempt succeeded, with a warning for the run's outcome.
TEST_F(CopyToServerTest, SuccessAfterAFailedAttemptIsAWarning) {
  testsupport::ScopedTempDir served;
  FtpTestServer::Options options;
  options.Root = served.Folder();
  options.DropUploadAfter = 1 << 20;
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  WriteBytes(Root() + "data/big.bin", testsupport::RandomBytes(8000000));
  Script("Compression 0\nInclude " + Root() + "data/big.bin\nPack\nCopy ftp://tester:secret@" +
         server.Host() + "/b\n");
  const std::string console = Run();
  EXPECT_EQ(CountOf(LogText(), " (try 1 / 6)"), 1) << LogText();
  EXPECT_EQ(ReadBytes(served.Folder() + "b/s.7z"), ReadBytes(Archive()));
  EXPECT_EQ(CountOf(console, "Copy to "), 0) << console;
  EXPECT_EQ(CountOf(console, "Finished with 0 failures and 1 warning"), 1) << console;
}

// A server that lists local times and will not delete the time probe the Copy measures them
// with: the probe that stays is shown on the console and counts as a warning; the upload itself
// went through.
TEST_F(CopyToServerTest, AProbeTheServerKeepsIsShownAndCounted) {
  testsupport::ScopedTempDir served;
  fs::create_directories(served.Folder() + "b");
  WriteBytes(served.Folder() + "b/older.txt", "listed, so its time is measured");
  FtpTestServer::Options options;
  options.Root = served.Folder();
  options.NoMLSD = true;
  options.LocalTimes = true;
  options.TimeZone = "JST-9";
  options.Refuse = {"DELE"};
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  Script("Include " + Root() + "data/top.txt\nPack\nCopy ftp://tester:secret@" + server.Host() +
         "/b\n");
  const std::string console = Run();
  EXPECT_EQ(CountOf(server.Log(), "-> 550 DELE refused."), 1) << server.Log();
  EXPECT_EQ(CountOf(console, "Warning: The time probe stays on the server"), 1) << console;
  EXPECT_EQ(CountOf(console, "Finished with 0 failures and 1 warning;"), 1) << console;
  EXPECT_EQ(ReadBytes(served.Folder() + "b/s.7z"), ReadBytes(Archive()));
}

// A Copy of an archive its Pack did not make fails alike, whether it goes to a folder or to a
// server: the Pack's failure and the Copy's.
TEST_F(CopyToServerTest, ACopyOfAnArchiveNotMadeFailsForEveryTarget) {
  fs::create_directories(Root() + "copies");
  const std::string targets[] = {Root() + "copies/",
                                 "ftp://tester:secret@" + FtpServer().Host() + "/b"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    fs::remove_all(Root() + "out");
    Script("Include " + Root() + "data/none.txt\nPack\nCopy " + target + "\n");
    const std::string console = Run();
    EXPECT_EQ(CountOf(console, "s.7z' was not made: it is not "), 1) << console;
    EXPECT_EQ(CountOf(console, "Finished with 2 failures and "), 1) << console;
  }
}

// Ctrl+C during an upload stops it at once, no attempt follows, and the script goes on.
TEST_F(CopyToServerTest, CtrlCStopsTheUploadAndTheScriptGoesOn) {
  testsupport::ScopedTempDir served;
  FtpTestServer::Options options;
  options.Root = served.Folder();
  options.ReadLimit = 100000;  // a 4 MB archive takes 40 s
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  WriteBytes(Root() + "data/big.bin", testsupport::RandomBytes(4000000));
  fs::create_directories(Root() + "copies");
  Script("Compression 0\nInclude " + Root() + "data/big.bin\nPack\nCopy ftp://tester:secret@" +
         server.Host() + "/b\nCopy " + Root() + "copies/\n");
  testsupport::BackgroundProgram program(
      Root(), "-Log=Debug -Output=" + Out() + " -Input=" + Root() + "s.txt");
  ASSERT_TRUE(program.Started());
  bool uploading = false;
  for (int i = 0; i < 600 && !uploading; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uploading = LogText().find("Uploading: ") != std::string::npos;
  }
  EXPECT_TRUE(uploading) << LogText();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_TRUE(program.Send(platform::ConsoleEvent::CtrlC));
  const std::string console = program.Finish();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "\tW\tAborted by user."), 1) << log;
  EXPECT_EQ(CountOf(log, "\tW\tFTP synchronisation cancelled by the user."), 1) << log;
  EXPECT_EQ(CountOf(log, " (try "), 1) << log;
  EXPECT_NE(log.find("Finished"), std::string::npos) << log;
  // The next line ran, and the server has no partial archive under the archive's name.
  EXPECT_EQ(ReadBytes(Root() + "copies/s.7z"), ReadBytes(Archive()));
  EXPECT_FALSE(fs::exists(served.Folder() + "b/s.7z"));
  EXPECT_TRUE(console.starts_with("Error: Copy to ftp://tester:*****@")) << console;
}

// The attempts of a Copy wait longer and longer (10 ms, then 2 s, 5 s, ...), so a server that
// restarts is waited for; Ctrl+C ends a pause at once.
TEST_F(CopyToServerTest, PausesBetweenAttemptsGrowAndCtrlCEndsOne) {
  testsupport::ScopedTempDir served;
  FtpTestServer::Options options;
  options.Root = served.Folder();
  std::string closed;
  {
    FtpTestServer gone(options);
    closed = gone.Host();
  }
  Script("Include " + Root() + "data/top.txt\nPack\nCopy ftp://tester:secret@" + closed + "/b\n");
  testsupport::BackgroundProgram program(
      Root(), "-Log=Debug -Output=" + Out() + " -Input=" + Root() + "s.txt");
  ASSERT_TRUE(program.Started());
  const auto seen = [&](const std::string& text) {
    for (int i = 0; i < 400; ++i) {
      if (LogText().find(text) != std::string::npos) return std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ADD_FAILURE() << "never logged: " << text << "\n" << LogText();
    return std::chrono::steady_clock::now();
  };
  const auto second = seen("(try 2 / 6)");
  const auto third = seen("(try 3 / 6)");
  EXPECT_GE(third - second, std::chrono::milliseconds(1800));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto signalled = std::chrono::steady_clock::now();
  EXPECT_TRUE(program.Send(platform::ConsoleEvent::CtrlC));
  program.Finish();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, " (try "), 3) << log;
  EXPECT_EQ(CountOf(log, "\tW\tFTP synchronisation cancelled by the user."), 1) << log;
}

// Windows loads libcurl.dll from the program's folder only. Without it there a Copy fails once,
// with the reason; copies planted in the current folder and on PATH stay unused, and the script
// goes on.
TEST_F(CopyToServerTest, WithoutItsLibraryACopyFailsOnceAndPlantedCopiesStayUnused) {
  if (!testsupport::OnWindows()) {
    GTEST_SKIP() << "POSIX takes libcurl from the system's library search; only Windows looks "
                    "for it beside the program (the missing library itself is tested by "
                    "SyncFTPTest.MissingLibraryIsTriedOnce)";
  }
  testsupport::ScopedTempDir served;
  FtpTestServer::Options options;
  options.Root = served.Folder();
  FtpTestServer server(options);
  ASSERT_TRUE(server.Running());
  const std::string exe = testsupport::CopyProgramInto(Root() + "bin");
  const fs::path library = fs::path(QUORVEL_EXE).parent_path() / "libcurl.dll";
  fs::copy_file(library, Root() + "libcurl.dll");  // the current folder of the run
  fs::create_directories(Root() + "onpath");
  fs::copy_file(library, Root() + "onpath/libcurl.dll");
  const testsupport::ScopedEnvironment path(std::vector<std::pair<std::string, std::string>>{
      {"PATH", Root() + "onpath;" + platform::GetEnvOr("PATH")}});
  fs::create_directories(Root() + "store");
  Script("Include " + Root() + "data/top.txt\nPack\nCopy ftp://tester:secret@" + server.Host() +
         "/b\nCopy " + Root() + "store/\n");
  int code = 0;
  const std::string console = testsupport::RunProgram(
      Root(), "-Log=Debug -Output=" + Out() + " -Input=" + Root() + "s.txt", "", "", exe, &code);
  EXPECT_TRUE(console.starts_with("Error: Copy to ftp://tester:*****@" + server.Host() +
                                  "/b failed: "))
      << console;
  EXPECT_NE(console.find("The FTP library (libcurl) cannot be loaded: "), std::string::npos);
  EXPECT_EQ(CountOf(console, "Copy to "), 1) << console;
  EXPECT_EQ(CountOf(LogText(), " (try "), 1) << LogText();
  EXPECT_EQ(ReadBytes(Root() + "store/s.7z"), ReadBytes(Archive()));
  EXPECT_FALSE(fs::exists(served.Folder() + "b"));
  EXPECT_EQ(CountOf(server.Log(), "<- USER"), 0) << server.Log();
}

// One run of the program per ProFTPD setup: the archive arrives whole.
TEST_F(CopyToServerTest, CopiesToProftpd) {
  using testsupport::ProftpdServer;
  const std::string why = ProftpdServer::Unavailable();
  if (!why.empty()) GTEST_SKIP() << why;
  struct Setup {
    bool facts;
    bool timesGMT;
    const char* zone;
  };
  for (const Setup& setup :
       {Setup{true, true, ""}, Setup{false, true, ""}, Setup{false, false, "Asia/Tokyo"},
        Setup{false, false, "America/New_York"}}) {
    SCOPED_TRACE(std::string(setup.facts ? "MLSD " : "LIST ") + setup.zone);
    testsupport::ScopedTempDir served;
    ProftpdServer::Options options;
    options.Root = served.Folder();
    options.Facts = setup.facts;
    options.TimesGMT = setup.timesGMT;
    options.TimeZone = setup.zone;
    ProftpdServer server(options);
    ASSERT_TRUE(server.Running()) << server.Log();
    fs::remove_all(Root() + "out");
    Script("Include " + Root() + "data/top.txt\nPack\nCopy ftp://" + ProftpdServer::kUser + ":" +
           ProftpdServer::kPassword + "@" + server.Host() + "/backup\n");
    const std::string console = Run();
    EXPECT_EQ(console, "") << LogText();
    EXPECT_EQ(ReadBytes(served.Folder() + "backup/s.7z"), ReadBytes(Archive()));
    EXPECT_EQ(CountOf(LogText(), ProftpdServer::kPassword), 0);
  }
}

}  // namespace
