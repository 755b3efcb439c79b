// What a run tells the admin reading the cron mail: the console shows every failure, a closing
// line counts them and names the log, and the ExitCode parameter makes the exit code tell the
// outcome. Signals are obeyed even while a question waits for an answer, and a closed console
// neither ends the run nor lets console lines into the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "BackupRunFixture.h"
#include "FtpTestServer.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

class RunOutcomeTest : public testsupport::BackupRunTest {
 protected:
  std::string Shell(const std::string& inRoot) {
    const std::string command = "cd '" + Root() + "' && export HOME='" + Root() +
                                "home' XDG_CONFIG_HOME='" + Root() + "config' TMPDIR='" + Root() +
                                "tmp' && mkdir -p home tmp && " + inRoot;
    std::system(command.c_str());
    return ReadBytes(Root() + "console.txt");
  }
  std::string Quorvel() const { return "'" + std::string(QUORVEL_EXE) + "'"; }
};

// Judged by what stands at the end, not by log levels: a failure for good gives 1, only
// warnings 3, nothing 0; without ExitCode (or with ExitCode=0) the exit code stays 0.
TEST_F(RunOutcomeTest, TheExitCodeTellsWhatStandsAtTheEnd) {
  const std::string top = "Include " + Root() + "data/top.txt\n";
  Script("clean.txt", top + "Pack\n");
  Script("warn.txt", top + "Pack\nPak\n");
  Script("copy.txt", top + "Pack\nCopy " + Root() + "no-such-folder/\n");
  Script("error.txt", "Compression 12\nPack\n");
  Script("refused.txt", "Include\nPack\n");
  struct Case {
    std::string script;
    std::string exitCodeParameter;
    int code;
    std::string console;  // a line the console must show
  } cases[] = {
      {"clean.txt", "-ExitCode", 0, ""},
      {"warn.txt", "-ExitCode", 3, "Warning: Finished with 0 failures and 1 warning; see the log "},
      {"copy.txt", "-ExitCode=1", 1, "Error: Finished with 1 failure and 0 warnings; see the log "},
      {"copy.txt", "", 0, "Error: Finished with 1 failure"},
      {"copy.txt", "-ExitCode=0", 0, "is not copied: the folder"},
      // A script error ends the script, and its reason reaches the console too.
      {"error.txt", "-ExitCode", 1, "Fatal Error: [Error] (1, 3..3): Value 12 out of range 0..9"},
      {"refused.txt", "-ExitCode", 1, "refused.7z' exit code is '"},
      {"missing.txt", "-ExitCode", 1, "I/O Error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + " " + c.exitCodeParameter);
    int code = -1;
    const std::string console = testsupport::RunProgram(
        Root(), "-Output=" + Out() + " -Input=" + Root() + c.script + " " + c.exitCodeParameter,
        "", "", QUORVEL_EXE, &code);
    EXPECT_EQ(code, c.code) << console;
    if (c.console.empty()) {
      EXPECT_EQ(console, "");
    } else {
      EXPECT_NE(console.find(c.console), std::string::npos) << console;
    }
  }
}

// `quorvel ... | head -c 100`: the pipe closes early, and the run must go on to its end.
TEST_F(RunOutcomeTest, AClosedPipeOnTheConsoleDoesNotEndTheRun) {
  std::string script;
  for (int i = 0; i < 300; ++i) script += "Bogus\n";
  Script("pipe.txt", script + "Include " + Root() + "data/top.txt\nPack\n");
  Shell(Quorvel() + " -Output=" + Out() + " -Input=" + Root() +
        "pipe.txt < /dev/null 2>&1 | head -c 100 > console.txt");
  EXPECT_TRUE(fs::exists(Archive("pipe.7z")));
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "Unknown command 'BOGUS'"), 300);
  EXPECT_NE(log.find("\tI\tFinished"), std::string::npos);
}

// Started with standard output closed, the first file opened would take its place: the console
// lines would land in the log.
TEST_F(RunOutcomeTest, ClosedStandardStreamsNeverReceiveTheLog) {
  Script("closed.txt", "Bogus\nInclude " + Root() + "data/top.txt\nPack\n");
  for (const char* closing : {">&-", "<&- >&- 2>&-", "2>&-"}) {
    SCOPED_TRACE(closing);
    fs::remove_all(Root() + "config");
    Shell(Quorvel() + " -Output=" + Out() + " -Input=" + Root() + "closed.txt " + closing);
    const std::string log = LogText();
    EXPECT_NE(log.find("\tW\tUnknown command 'BOGUS'."), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning: "), std::string::npos) << log;
    EXPECT_NE(log.find("\tI\tFinished"), std::string::npos);
    EXPECT_TRUE(fs::exists(Archive("closed.7z")));
  }
}

// A write to a full log asks Retry or Ignore. While the question waits, Ctrl+C must still log
// its line at once (the log was freed meanwhile) and SIGTERM must still end the program.
TEST_F(RunOutcomeTest, SignalsAreObeyedWhileAQuestionWaits) {
  if (geteuid() != 0) GTEST_SKIP() << "a small file system for the log needs root to mount";
  const std::string logFolder = UserData() + "Log";
  fs::create_directories(logFolder);
  ASSERT_EQ(mount("tmpfs", logFolder.c_str(), "tmpfs", 0, "size=64k"), 0);
  struct Unmount {
    std::string folder;
    ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
  } unmount{logFolder};
  // Fill the file system but for a few lines.
  WriteBytes(logFolder + "/filler", std::string(60 * 1024, 'f'));
  std::string script;
  for (int i = 0; i < 200; ++i) script += "Bogus\n";
  Script("full.txt", script);
  ASSERT_EQ(mkfifo((Root() + "answers").c_str(), 0600), 0);
  std::thread runner([this] {
    Shell("(" + Quorvel() + " -Log=Debug -ExitCode -Output=" + Out() + " -Input=" + Root() +
          "full.txt < answers > console.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > "
          "code.txt)");
  });
  // Holds the question's input open without answering.
  const int answers = open((Root() + "answers").c_str(), O_WRONLY);
  ASSERT_GE(answers, 0);
  bool asked = false;
  for (int i = 0; i < 200 && !asked; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    asked = ReadBytes(Root() + "console.txt").find("Press [R]etry or [I]gnore.") !=
            std::string::npos;
  }
  EXPECT_TRUE(asked);
  const pid_t pid = std::stoi(ReadBytes(Root() + "pid.txt"));
  fs::remove(logFolder + "/filler");
  kill(pid, SIGINT);
  bool logged = false;
  for (int i = 0; i < 100 && !logged; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    logged = LogText().find("\tW\tAborted by user.") != std::string::npos;
  }
  EXPECT_TRUE(logged) << "the Ctrl+C line waited for the answer";
  const auto start = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ended = kill(pid, 0) != 0;
  }
  EXPECT_TRUE(ended) << "SIGTERM waited for the answer";
  if (!ended) kill(pid, SIGKILL);
  close(answers);
  runner.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(ReadBytes(Root() + "code.txt"), "1\n");  // ended by SIGTERM: a failure
  const std::string log = LogText();
  EXPECT_NE(log.find("\tI\tFinished", log.find("Aborted by user.")), std::string::npos);
}

// The backup folder fills up while a second Pack copies the first Pack's archive to its
// temporary name: the archive stays whole under its name, nothing of the attempt is left, no
// Copy takes the archive, and the run ends as a failure.
TEST_F(RunOutcomeTest, AFullDiskInASecondPackKeepsTheFirstArchive) {
  if (geteuid() != 0) GTEST_SKIP() << "a small file system for the output needs root to mount";
  fs::create_directories(Out());
  ASSERT_EQ(mount("tmpfs", Out().c_str(), "tmpfs", 0, "size=5m"), 0);
  struct Unmount {
    std::string folder;
    ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
  } unmount{Out()};
  fs::create_directories(Root() + "first");
  fs::create_directories(Root() + "store");
  WriteBytes(Root() + "big.bin", testsupport::RandomBytes(3000000));
  Script("full.txt", "Include " + Root() + "big.bin\nPack\nCopy " + Root() +
                         "first/\nInclude " + Root() + "data/top.txt\nPack\nCopy " + Root() +
                         "store/\n");
  int code = -1;
  const std::string console = testsupport::RunProgram(
      Root(), "-Output=" + Out() + " -Input=" + Root() + "full.txt -ExitCode", "", "",
      QUORVEL_EXE, &code);
  EXPECT_EQ(code, 1) << console;
  EXPECT_NE(console.find("No space left on device"), std::string::npos) << console;
  const std::string archive = Archive("full.7z");
  EXPECT_EQ(ReadBytes(archive), ReadBytes(Root() + "first/full.7z"));
  EXPECT_EQ(Listing(archive), std::set<std::string>{"big.bin"});
  EXPECT_FALSE(fs::exists(Root() + "store/full.7z"));
  for (const auto& e : fs::directory_iterator(BackupFolders().back())) {
    EXPECT_EQ(e.path().filename().string(), "full.7z");
  }
}

// A Copy that leaves the old copy aside on the server (the server refuses DELE) counts a
// warning, and the warning itself reaches the console, not only the log.
TEST_F(RunOutcomeTest, AnUploadWarningReachesTheConsole) {
  testsupport::FtpTestServer::Options options;
  options.Root = Root() + "srv";
  fs::create_directories(options.Root + "/bk");
  WriteBytes(options.Root + "/bk/warn.7z", "last week's archive");
  options.NoRenameOver = true;
  options.Refuse = {"DELE"};
  options.MaxSeconds = 60;
  testsupport::FtpTestServer server(options);
  ASSERT_GT(server.Port(), 0);
  WriteBytes(Root() + "data.bin", std::string(1000, 'd'));
  Script("warn.txt", "Include " + Root() + "data.bin\nPack\nCopy ftp://tester:secret@127.0.0.1:" +
                         std::to_string(server.Port()) + "/bk/\n");
  const std::string console = Shell(Quorvel() + " -ExitCode -Output=" + Out() + " -Input=" +
                                    Root() + "warn.txt > console.txt 2>&1; echo exit=$? >> console.txt");
  ASSERT_NE(LogText().find("Cannot delete the old copy"), std::string::npos) << LogText();
  EXPECT_NE(console.find("Warning: Cannot delete the old copy"), std::string::npos) << console;
  EXPECT_NE(console.find("exit=3"), std::string::npos) << console;
}

}  // namespace
