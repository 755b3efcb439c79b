// What a run tells the admin reading the cron mail: the console shows every failure, a closing
// line counts them and names the log, and the ExitCode parameter makes the exit code tell the
// outcome. Only a person at a terminal is asked a question, signals are obeyed even while it
// waits for the answer, and a closed console neither ends the run nor lets console lines into
// the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "BackupRunFixture.h"
#include "FtpTestServer.h"
#include "TestSupport.h"
#include "files/uFiles.h"
#include "files/uSafeCopy.h"
#include "platform/Signals.h"
#include "uBackupRun.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

// A pseudo-terminal for the program's standard input: a person at the keyboard, as far as the
// program can tell. What is typed reaches the program line by line; nothing is echoed.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    name_ = ptsname(master_);
    // Held open here too: the terminal stays up between the program's reads.
    device_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    if (device_ >= 0 && tcgetattr(device_, &mode) == 0) {
      mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      tcsetattr(device_, TCSANOW, &mode);
    }
  }
  ~PseudoTerminal() {
    if (device_ >= 0) close(device_);
    if (master_ >= 0) close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Opened() const { return device_ >= 0; }
  // The device to redirect standard input from.
  const std::string& Name() const { return name_; }
  bool Type(const std::string& text) {
    return write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

 private:
  int master_ = -1;
  int device_ = -1;
  std::string name_;
};

// Checks done() every 50 ms for up to the given time; whether it came true.
template <typename Done>
bool Within(std::chrono::milliseconds limit, Done done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class RunOutcomeTest : public testsupport::BackupRunTest {
 protected:
  std::string Shell(const std::string& inRoot) {
    const std::string command = "cd '" + Root() + "' && export HOME='" + Root() +
                                "home' XDG_CONFIG_HOME='" + Root() + "config' TMPDIR='" + Root() +
                                "tmp' && mkdir -p home tmp && " + inRoot;
    std::system(command.c_str());
    return ReadBytes(Root() + "console.txt");
  }
  std::string Quorvel(const std::string& exe = QUORVEL_EXE) const { return "'" + exe + "'"; }

  // Starts the program (the built one unless exe is given) through the shell on a thread of its
  // own, its console in console.txt; its process id goes to pid.txt at once and its exit code
  // to code.txt at its end.
  std::thread Start(const std::string& argsAndInput, const std::string& exe = QUORVEL_EXE) {
    for (const char* name : {"console.txt", "pid.txt", "code.txt"}) fs::remove(Root() + name);
    return std::thread([this, argsAndInput, exe] {
      Shell("(" + Quorvel(exe) + " " + argsAndInput +
            " > console.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > code.txt)");
    });
  }
  pid_t Pid() {
    Within(std::chrono::seconds(10), [this] { return !ReadBytes(Root() + "pid.txt").empty(); });
    return std::stoi("0" + ReadBytes(Root() + "pid.txt"));
  }
  std::string Console() { return ReadBytes(Root() + "console.txt"); }
  // Waits up to the given time for the end of the program Start started; ends it (SIGKILL)
  // when it still runs. Whether it ended by itself.
  bool Ended(std::thread& runner, std::chrono::milliseconds limit) {
    const bool ended = Within(limit, [this] { return !ReadBytes(Root() + "code.txt").empty(); });
    if (!ended) kill(Pid(), SIGKILL);
    runner.join();
    return ended;
  }
  std::string ExitCode() { return ReadBytes(Root() + "code.txt"); }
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
        Root(), "-Output=" + Out() + " -Input=" + Root() + c.script + " " + c.exitCodeParameter, "",
        "", QUORVEL_EXE, &code);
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

// A write to a full log asks Retry or Ignore of the person at the terminal. While the question
// waits, a signal must still log its line at once (the log was freed meanwhile): Ctrl+C ends the
// wait, so the run goes on to its end, and SIGTERM or SIGQUIT (Ctrl+\) ends the program.
TEST_F(RunOutcomeTest, SignalsAreObeyedWhileAQuestionWaits) {
  if (geteuid() != 0) GTEST_SKIP() << "a small file system for the log needs root to mount";
  std::string script;
  for (int i = 0; i < 200; ++i) script += "Bogus\n";
  Script("full.txt", script);
  struct Case {
    int signal;
    std::string code;  // 3: the warnings of the script and of the question ended by Ctrl+C
  } cases[] = {{SIGINT, "3\n"}, {SIGTERM, "1\n"}, {SIGQUIT, "1\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    const std::string logFolder = UserData() + "Log";
    fs::create_directories(logFolder);
    ASSERT_EQ(mount("tmpfs", logFolder.c_str(), "tmpfs", 0, "size=64k"), 0);
    struct Unmount {
      std::string folder;
      ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
    } unmount{logFolder};
    // Fill the file system but for a few lines.
    WriteBytes(logFolder + "/filler", std::string(60 * 1024, 'f'));
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.Opened());
    std::thread runner = Start("-Log=Debug -ExitCode -Output=" + Out() + " -Input=" + Root() +
                               "full.txt < " + terminal.Name());
    EXPECT_TRUE(Within(std::chrono::seconds(10), [this] {
      return Console().find("Press [R]etry or [I]gnore.") != std::string::npos;
    }));
    fs::remove(logFolder + "/filler");
    const auto start = std::chrono::steady_clock::now();
    kill(Pid(), c.signal);
    EXPECT_TRUE(Within(std::chrono::seconds(5), [this] {
      return LogText().find("\tW\tAborted by user.") != std::string::npos;
    })) << "the signal's line waited for the answer";
    EXPECT_TRUE(Ended(runner, std::chrono::seconds(5))) << "the signal waited for the answer";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ExitCode(), c.code) << Console();
    const std::string log = LogText();
    EXPECT_NE(log.find("\tI\tFinished", log.find("Aborted by user.")), std::string::npos);
  }
}

// Under ssh, cron, CI or a scheduler nobody answers: the question is not put, the answer is
// Ignore at once, and a warning says so on the console and in the log and counts. The question
// of the log that cannot be opened (a folder of its name is in the way) and that of a script
// that cannot be read; a hidden console (-Hide) has nobody at its terminal either.
TEST_F(RunOutcomeTest, NobodyToAnswerMeansIgnoreAtOnce) {
  ASSERT_EQ(mkfifo((Root() + "silent").c_str(), 0600), 0);
  // Open for writing, and never written: a pipe nobody writes.
  const int silent = open((Root() + "silent").c_str(), O_RDWR);
  ASSERT_GE(silent, 0);
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened());
  const std::string unanswered = "Nobody at the console can answer Retry or Ignore: Ignore.";
  const std::string missingScript = "-Output=" + Out() + " -Input=" + Root() + "missing.txt";
  struct Case {
    std::string input;  // the shell's redirection of standard input
    bool logInTheWay;   // the log's question; otherwise the script's
    std::string args;
  } cases[] = {
      {"< silent", true, ""},
      {"< /dev/null", true, ""},
      {"<&-", true, ""},
      {"< silent", false, missingScript},
      {"< " + terminal.Name(), false, "-Hide " + missingScript},
      // Hide holds for the log's question too, which comes before the log is open.
      {"< " + terminal.Name(), true, "-Hide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + c.args);
    fs::remove_all(UserData() + "Log");
    if (c.logInTheWay) fs::create_directories(UserData() + "Log/quorvel.log");
    std::thread runner = Start("-Log=Warning -ExitCode " + c.args + " " + c.input);
    if (!Ended(runner, std::chrono::seconds(20))) {
      ADD_FAILURE() << "the question waited";
      continue;
    }
    const std::string console = Console();
    EXPECT_EQ(CountOf(console, "Press [R]etry"), 0) << console;
    EXPECT_EQ(CountOf(console, "I/O Error: "), 1) << console;
    EXPECT_EQ(CountOf(console, "Warning: " + unanswered + "\n"), 1) << console;
    if (c.logInTheWay) {
      // The log goes on in the next name, which counts too; the warning came before it was
      // open.
      EXPECT_EQ(ExitCode(), "3\n");
      EXPECT_NE(console.find("Finished with 0 failures and 2 warnings;"), std::string::npos);
      EXPECT_TRUE(fs::exists(UserData() + "Log/quorvel1.log"));
    } else {
      EXPECT_EQ(ExitCode(), "1\n");  // the script did nothing: a failure
      EXPECT_NE(console.find("Finished with 1 failure and 1 warning;"), std::string::npos);
      EXPECT_EQ(CountOf(LogText(), "\tW\t" + unanswered), 1);
    }
  }
  close(silent);
}

// At a terminal the question waits for its person: "r" asks again, and Ctrl+C ends the wait
// with Ignore, counted as a warning, so the run goes on to its end.
TEST_F(RunOutcomeTest, APersonAtATerminalIsAskedAndCtrlCEndsTheWait) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened());
  std::thread runner = Start("-ExitCode -Output=" + Out() + " -Input=" + Root() + "missing.txt < " +
                             terminal.Name());
  const auto asked = [this](int times) {
    return Within(std::chrono::seconds(10),
                  [this, times] { return CountOf(Console(), "Press [R]etry") == times; });
  };
  EXPECT_TRUE(asked(1)) << Console();
  terminal.Type("r\n");
  EXPECT_TRUE(asked(2)) << Console();
  kill(Pid(), SIGINT);
  ASSERT_TRUE(Ended(runner, std::chrono::seconds(10))) << "Ctrl+C left the question waiting";
  const std::string console = Console();
  EXPECT_EQ(ExitCode(), "1\n");  // the script did nothing: a failure
  EXPECT_NE(
      console.find("Press [R]etry or [I]gnore.\nWarning: Ctrl+C ends the question: Ignore.\n"),
      std::string::npos)
      << console;
  EXPECT_NE(console.find("Finished with 1 failure and 1 warning;"), std::string::npos) << console;
  const std::string log = LogText();
  EXPECT_NE(log.find("\tW\tAborted by user."), std::string::npos);
  EXPECT_NE(log.find("\tW\tCtrl+C ends the question: Ignore."), std::string::npos);
}

// The log cannot take a line (its disk is full), so each line asks a person at the terminal,
// the run's last lines too, after the run has ended: Ctrl+C ends every one of those questions,
// and the run ends with one summary and the exit code it tells.
TEST_F(RunOutcomeTest, CtrlCEndsTheQuestionsOfTheRunsLastLines) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.Opened());
  fs::create_directories(UserData() + "Log");
  fs::create_symlink("/dev/full", UserData() + "Log/" + testsupport::ProgramName() + ".log");
  std::thread runner = Start("-ExitCode < " + terminal.Name());
  int answered = 0;
  const bool ended = Within(std::chrono::seconds(30), [&] {
    if (!ReadBytes(Root() + "code.txt").empty()) return true;
    if (CountOf(Console(), "Press [R]etry") > answered) {
      ++answered;
      kill(Pid(), SIGINT);
    }
    return false;
  });
  ASSERT_TRUE(Ended(runner, std::chrono::seconds(1))) << "a question waits on: " << Console();
  EXPECT_TRUE(ended);
  const std::string console = Console();
  EXPECT_EQ(CountOf(console, "Press [R]etry"), CountOf(console, "Ctrl+C ends the question"))
      << console;
  EXPECT_EQ(CountOf(console, "Finished with"), 1) << console;
  EXPECT_EQ(ExitCode(), "3\n") << console;  // lines lost and questions unanswered: warnings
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
  Script("full.txt", "Include " + Root() + "big.bin\nPack\nCopy " + Root() + "first/\nInclude " +
                         Root() + "data/top.txt\nPack\nCopy " + Root() + "store/\n");
  int code = -1;
  const std::string console = testsupport::RunProgram(
      Root(), "-Output=" + Out() + " -Input=" + Root() + "full.txt -ExitCode", "", "", QUORVEL_EXE,
      &code);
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

// SIGTERM while a Copy writes into a folder: the run removes its temporary copy, the copy that
// was there stays as it was, the log gets its last line, and the exit code tells the failure.
// The archive is a named pipe the test feeds, so the copy is surely under way, waiting for more,
// when the signal comes; without an output folder it stands beside (a copy of) the program.
TEST_F(RunOutcomeTest, TerminationDuringACopyToAFolderLeavesNoTemporaryCopy) {
  const std::string bin = Root() + "bin/";
  const std::string program = testsupport::CopyProgramInto(bin);
  ASSERT_EQ(mkfifo((bin + "slow.7z").c_str(), 0600), 0);
  const std::string store = Root() + "store/";
  fs::create_directories(store);
  WriteBytes(store + "slow.7z", "last week's archive");
  Script("slow.txt", "Copy " + store + "\nAfterCopy\n");
  std::thread runner =
      Start("-Log=Debug -ExitCode -Input=" + Root() + "slow.txt < /dev/null", program);
  int feed = -1;
  EXPECT_TRUE(Within(std::chrono::seconds(10), [&] {
    feed = open((bin + "slow.7z").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return feed >= 0;  // the copy has opened its source
  }));
  const std::string block(64 * 1024, 'a');  // within the pipe's buffer: never blocks
  EXPECT_EQ(write(feed, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  EXPECT_TRUE(Within(std::chrono::seconds(10), [&] {
    for (const auto& e : fs::directory_iterator(store)) {
      std::error_code error;
      if (e.path().filename() != "slow.7z" && fs::file_size(e.path(), error) == block.size()) {
        return true;
      }
    }
    return false;
  })) << "the copy did not begin";
  kill(Pid(), SIGTERM);
  EXPECT_TRUE(Ended(runner, std::chrono::seconds(10)));
  if (feed >= 0) close(feed);
  EXPECT_EQ(ExitCode(), "1\n") << Console();
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(store)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"slow.7z"});
  EXPECT_EQ(ReadBytes(store + "slow.7z"), "last week's archive");
  EXPECT_EQ(Console().find("AFTERCOPY"), std::string::npos) << Console();
  const std::string log = LogText();
  const size_t last = log.rfind('\n', log.size() - 2);
  ASSERT_NE(last, std::string::npos) << log;
  EXPECT_NE(log.find("\tI\tFinished", last), std::string::npos) << log;
  EXPECT_LT(log.find("\tW\tAborted by user."), last) << log;
}

// The signal comes while a Copy to a folder is past its start but has not made its temporary
// copy yet (here: it waits for its source, a named pipe): the copy must not make it afterwards,
// in the moment before the program ends, where nothing would remove it.
void NoTemporaryCopyIsMadeAfterTheRunIsEnded() {
  testsupport::ScopedTempDir data, target;
  ASSERT_EQ(mkfifo(data.Path("s.7z").c_str(), 0600), 0);
  WriteBytes(target.Path("s.7z"), "last week's archive");
  TTransferJournal journal(data.Folder());
  std::string error;
  ASSERT_TRUE(journal.Start(error)) << error;
  bool copied = true;
  std::thread copy(
      [&] { copied = CopyFileReplacing(data.Path("s.7z"), target.Path("s.7z"), journal, error); });
  EXPECT_TRUE(Within(std::chrono::seconds(10), [&] {
    return !ReadBytes(data.Path("Transfers.journal")).empty();  // the copy is under way
  }));
  DiscardCopyInFlight();
  // The source opens and ends at once: an empty copy, which a copy that went on would put in
  // place of the old one.
  const int feed = open(data.Path("s.7z").c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_GE(feed, 0);
  if (feed >= 0) close(feed);
  copy.join();
  EXPECT_FALSE(copied);
  EXPECT_NE(error.find("the run is being ended"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(target.Path("s.7z")), "last week's archive");
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(target.Folder())) {
    left.insert(e.path().filename().string());
  }
  EXPECT_EQ(left, std::set<std::string>{"s.7z"});
}

// A signal that comes after the run has reported its outcome changes nothing: no second
// summary line, and the exit code stays the one the run reported. The handler would end the
// process, so the run is played in a child of the test.
// The same for a file the program itself replaces (its log, its settings): the copy written
// beside the file goes when the run is ended, and the file keeps what it held.
void ATemporaryCopyBesideAReplacedFileIsRemovedWhenTheRunIsEnded() {
  testsupport::ScopedTempDir data, target;
  ASSERT_EQ(mkfifo(data.Path("new.log").c_str(), 0600), 0);
  WriteBytes(target.Path("quorvel.log"), "yesterday's lines");
  bool copied = true;
  std::thread copy(
      [&] { copied = FileCopy(data.Path("new.log"), target.Path("quorvel.log"), false); });
  const int feed = open(data.Path("new.log").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  EXPECT_EQ(write(feed, "half", 4), 4);
  const auto temporaries = [&] {
    int count = 0;
    for (const auto& e : fs::directory_iterator(target.Folder())) {
      count += e.path().filename().string().find(".~copy") != std::string::npos ? 1 : 0;
    }
    return count;
  };
  EXPECT_TRUE(Within(std::chrono::seconds(10), [&] { return temporaries() == 1; }));
  DiscardCopyInFlight();
  EXPECT_EQ(temporaries(), 0);
  close(feed);
  copy.join();
  EXPECT_FALSE(copied);
  EXPECT_EQ(ReadBytes(target.Path("quorvel.log")), "yesterday's lines");
  EXPECT_EQ(temporaries(), 0);
}

// A named pipe stands where a file the program replaces writes its copy: the copy fails at
// once instead of waiting for a reader, and so never holds up the end of the run, which removes
// the copy in flight.
void ANamedPipeBesideAReplacedFileHoldsNothingUp() {
  testsupport::ScopedTempDir data, target;
  WriteBytes(data.Path("new.log"), "today's lines");
  WriteBytes(target.Path("quorvel.log"), "yesterday's lines");
  const std::string pipe = target.Path("quorvel.log.~copy" + std::to_string(getpid()));
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> copyDone{false}, discardDone{false};
  std::thread copy([&] {
    EXPECT_FALSE(FileCopy(data.Path("new.log"), target.Path("quorvel.log"), false));
    copyDone = true;
  });
  EXPECT_TRUE(Within(std::chrono::seconds(5), [&] { return copyDone.load(); }));
  std::thread discard([&] {
    DiscardCopyInFlight();
    discardDone = true;
  });
  EXPECT_TRUE(Within(std::chrono::seconds(5), [&] { return discardDone.load(); }));
  // Lets a copy that waits for a reader go on, so that the threads end either way.
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  copy.join();
  discard.join();
  if (reader >= 0) close(reader);
  EXPECT_EQ(ReadBytes(target.Path("quorvel.log")), "yesterday's lines");
}

// Runs a check in a child of the test program: the end of a run that it plays holds for the
// rest of the process.
void InAChild(void (*check)()) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        check();
        std::exit(testing::Test::HasFailure() ? 1 : 42);
      },
      testing::ExitedWithCode(42), "");
}

TEST(CopyInFlight, NoTemporaryCopyIsMadeAfterTheRunIsEnded) {
  InAChild(NoTemporaryCopyIsMadeAfterTheRunIsEnded);
}

TEST(CopyInFlight, ATemporaryCopyBesideAReplacedFileIsRemovedWhenTheRunIsEnded) {
  InAChild(ATemporaryCopyBesideAReplacedFileIsRemovedWhenTheRunIsEnded);
}

TEST(CopyInFlight, ANamedPipeBesideAReplacedFileHoldsNothingUp) {
  InAChild(ANamedPipeBesideAReplacedFileHoldsNothingUp);
}

[[noreturn]] void RunThenSignal(const testsupport::ScopedTempDir& data) {
  UserDataFolder() = data.Folder();
  MainLogFileName() = data.Path("quorvel.log");
  TBackupRun run;
  const char* argv[] = {"quorvel", "-ExitCode"};
  const int code = run.Run(2, argv);
  run.ConsoleCtrlHandler(static_cast<uint32_t>(platform::ConsoleEvent::Close));
  std::exit(code == 0 && run.Context().Outcome.FailureCount() == 0 ? 42 : 1);
}

TEST(RunEnd, AnEventAfterTheRunHasEndedChangesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testsupport::ScopedTempDir data;
  EXPECT_EXIT(RunThenSignal(data), testing::ExitedWithCode(42), "");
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
  const std::string console =
      Shell(Quorvel() + " -ExitCode -Output=" + Out() + " -Input=" + Root() +
            "warn.txt > console.txt 2>&1; echo exit=$? >> console.txt");
  ASSERT_NE(LogText().find("Cannot delete the old copy"), std::string::npos) << LogText();
  EXPECT_NE(console.find("Warning: Cannot delete the old copy"), std::string::npos) << console;
  EXPECT_NE(console.find("exit=3"), std::string::npos) << console;
}

}  // namespace
