/*
 * Tests the process runner: command-line splitting, exit codes and the Debug trace, output lines,
 * the current folder, standard input, start failures, and ending a child from another thread or
 * through the console event handler. Each test routes the runner's Debug lines through
 * SetProcessLogSink into one mutex-guarded list. Watcher threads poll that list to learn when a
 * child has written "ready". Most cases are POSIX shell commands and are skipped on Windows, where
 * cmd.exe cases check exit codes.
 */
#include "system/uExtProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/Signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// The lines the runner logs, captured through its log seam; the watcher threads read them too.
struct Captured {
  std::mutex Lock;
  std::vector<std::string> Lines;
};

// A function-local static, so the list exists before any test or watcher thread touches it.
Captured& Log() {
  static Captured captured;
  return captured;
}

void Capture(const std::string& text, TMessageLevel level) {
  std::lock_guard<std::mutex> lock(Log().Lock);
  // Lines of another level get a level prefix, so tests comparing exact Debug lines also notice
  // them.
  Log().Lines.push_back(level == mlDebug ? text : "[level " + std::to_string(level) + "] " + text);
}

// Returns a copy taken under the lock, so callers can scan it while the runner keeps appending.
std::vector<std::string> LoggedLines() {
  std::lock_guard<std::mutex> lock(Log().Lock);
  return Log().Lines;
}

bool Logged(const std::string& line) {
  for (const std::string& l : LoggedLines()) {
    if (l == line) return true;
  }
  return false;
}

bool LoggedAnywhere(const std::string& part) {
  for (const std::string& l : LoggedLines()) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

// Waits a bounded time for a condition another thread brings about.
bool WaitUntil(const std::function<bool()>& condition, double seconds = 10) {
  // Polls every 10 ms and gives up at the deadline, so a condition that never comes fails the
  // caller instead of hanging it.
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class ExtProcess : public testing::Test {
 protected:
  // Each test starts with an empty list and the sink set. TearDown joins the watcher before it
  // restores the main log.
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(Log().Lock);
      Log().Lines.clear();
    }
    SetProcessLogSink(Capture);
  }
  void TearDown() override {
    if (watcher_.joinable()) watcher_.join();
    SetProcessLogSink(nullptr);
  }

  static int32_t Run(const std::string& commandLine, const std::string& folder = "",
                     const std::string* input = nullptr) {
    // The command line doubles as its log form, so the trace shows it unmasked; the show-window
    // code is fixed, and the POSIX trace test expects it.
    return RunProcess(commandLine, folder, 7, commandLine, input);
  }

  // Runs action on another thread once the child has written the line "ready".
  void WhenReady(std::function<void()> action) {
    // If "ready" never appears within the default ten seconds, action is skipped.
    watcher_ = std::thread([action = std::move(action)] {
      if (WaitUntil([] { return Logged("ready"); })) action();
    });
  }

  // Must be joined before WhenReady assigns it again, since assigning to a joinable std::thread
  // terminates the program.
  std::thread watcher_;
};

TEST(ExtProcessTest, SplitsCommandLineTheArchiversWay) {
  struct Case {
    std::string line;
    TArrayOfString words;
  };
  // Quotes toggle and vanish anywhere in a word, and backslashes stay literal. Four quotes in a
  // row turn quoting on and off twice with nothing between them, which gives one empty word. An
  // unclosed quote keeps the trailing blanks.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"\"/opt/7 zip/7z\" -mx=3 ", {"/opt/7 zip/7z", "-mx=3"}},
      {"-p\"my pass\" x", {"-pmy pass", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"C:\\Data\\* \"x\\\"", {"C:\\Data\\*", "x\\"}},
      {"\"\" a \"\"", {"", "a", ""}},
      {"x \"\"\"\" \"a\"\"\"", {"x", "", "a"}},
      {"\"unclosed quote  ", {"unclosed quote  "}},
      {"-x!\"*.tmp\" ", {"-x!*.tmp"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitArchiverCommandLine(c.line), c.words) << c.line;
}

TEST_F(ExtProcess, ExitCodesAndTrace) {
  if (testsupport::OnWindows())
    GTEST_SKIP() << "the cases are POSIX shell commands; ExitCodesThroughCmd covers Windows";
  struct Case {
    std::string line;
    int32_t code;
  };
  // The last shell kills itself with KILL, signal 9, so the runner returns 128 + 9 = 137.
  const Case cases[] = {
      {"true", 0},
      {"false", 1},
      {"/bin/sh -c \"exit 3\"", 3},
      {"/bin/sh -c \"exit 255\"", 255},
      {"/bin/sh -c \"kill -KILL $$\"", 128 + 9},
  };
  for (const Case& c : cases) {
    Log().Lines.clear();
    EXPECT_EQ(Run(c.line), c.code) << c.line;
    const std::vector<std::string> lines = LoggedLines();
    // The child writes nothing, so only the start, show-window and exit-code lines appear.
    ASSERT_EQ(lines.size(), 3u) << c.line;
    EXPECT_EQ(lines[0], "CreateProcess: " + c.line);
    EXPECT_EQ(lines[1], "ShowWindow: 7");
    EXPECT_EQ(lines[2], "ExitCode: " + std::to_string(c.code));
    EXPECT_EQ(ChildProcess.load(), 0);
  }
}

TEST_F(ExtProcess, OutputLinesReachTheLog) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "the child is a POSIX shell script";
  // Standard error is logged like standard output. Empty lines, from \r\n or \n alike, are not
  // passed on, a \r before \n is dropped, and the unterminated last line still arrives.
  ASSERT_EQ(Run("/bin/sh -c \"echo one; echo two >&2; printf '\\r\\nthree\\r\\n\\nfour'\""), 0);
  const std::vector<std::string> lines = LoggedLines();
  const std::vector<std::string> expected = {"one", "two", "three", "four", "ExitCode: 0"};
  ASSERT_EQ(lines.size(), 2 + expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);

  // A line without end is passed on in bounded pieces.
  Log().Lines.clear();
  ASSERT_EQ(Run("/bin/sh -c \"head -c 70000 /dev/zero | tr '\\0' x\""), 0);
  const std::vector<std::string> pieces = LoggedLines();
  // 70000 bytes with no newline come as a 65536-byte piece and the 4464-byte rest. With the two
  // leading trace lines and ExitCode, that makes five lines.
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_TRUE(pieces[2] == std::string(65536, 'x')) << pieces[2].size();
  EXPECT_TRUE(pieces[3] == std::string(70000 - 65536, 'x')) << pieces[3].size();
}

TEST_F(ExtProcess, ProgramThatCannotStart) {
  testsupport::ScopedTempDir dir;
  // An unknown program, a missing path, a folder, an empty line and a line of two empty words must
  // each fail to start.
  const std::string cases[] = {"no-such-program-for-quorvel -x", "/nonexistent/bin/tool",
                               dir.Folder(), "", "\"\" \"\""};
  for (const std::string& line : cases) {
    Log().Lines.clear();
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(line), -1) << line;
    const std::string console = testing::internal::GetCapturedStdout();
    // Each failure prints exactly one I/O error line to stdout, naming the command line, and logs
    // no exit code.
    EXPECT_EQ(console.rfind("I/O Error: Error Code ", 0), 0u) << console;
    EXPECT_EQ(console.find('\n'), console.size() - 1) << "one report: " << console;
    EXPECT_NE(console.find(line), std::string::npos) << console;
    EXPECT_FALSE(LoggedAnywhere("ExitCode: ")) << line;
    EXPECT_EQ(ChildProcess.load(), 0);
  }
}

TEST_F(ExtProcess, CurrentFolder) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "the child is a POSIX shell script";
  testsupport::ScopedTempDir dir;
  std::filesystem::create_directory(dir.Path("with space"));
  const std::string folder = dir.Path("with space");
  // A trailing separator is accepted. pwd -P prints the resolved path, so it is compared with
  // canonical(), which also resolves links.
  ASSERT_EQ(Run("/bin/sh -c \"pwd -P\"", folder + "/"), 0);
  EXPECT_TRUE(Logged(std::filesystem::canonical(folder).string()));

  Log().Lines.clear();
  testing::internal::CaptureStdout();
  // A missing current folder is a start failure: -1 and the system's message in the report.
  EXPECT_EQ(Run("/bin/sh -c \"pwd\"", dir.Path("missing")), -1);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("No such file or directory"), std::string::npos) << console;
  EXPECT_FALSE(LoggedAnywhere("ExitCode: "));
}

TEST_F(ExtProcess, StandardInput) {
  if (testsupport::OnWindows())
    GTEST_SKIP() << "the children are POSIX tools (cat, readlink of /proc)";
  // Without a text the child reads the null device and does not wait for the console.
  ASSERT_EQ(Run("/bin/sh -c \"cat; readlink /proc/self/fd/0\""), 0);
  EXPECT_TRUE(Logged("/dev/null"));

  Log().Lines.clear();
  const std::string input = "abc\ndef";
  ASSERT_EQ(Run("cat", "", &input), 0);
  EXPECT_TRUE(Logged("abc"));
  EXPECT_TRUE(Logged("def"));

  // Much more than the channels hold, in both directions at once.
  Log().Lines.clear();
  std::string big;
  // 20000 lines of 99 letters plus a newline, about 2 MB; line i repeats 'a' + i % 26.
  for (int i = 0; i < 20000; ++i) big += std::string(99, static_cast<char>('a' + i % 26)) + "\n";
  ASSERT_EQ(Run("cat", "", &big), 0);
  const std::vector<std::string> lines = LoggedLines();
  // Two trace lines, then each echoed line, then ExitCode: 20003 in all, the last echoed line at
  // index 20001.
  ASSERT_EQ(lines.size(), 20000u + 3);
  EXPECT_EQ(lines[2], std::string(99, 'a'));
  EXPECT_EQ(lines[20001], std::string(99, 'a' + 19999 % 26));

  // A child that ends without reading leaves the rest unsent and the program unharmed.
  EXPECT_EQ(Run("/bin/sh -c \"exit 4\"", "", &big), 4);
}

TEST_F(ExtProcess, PasswordThroughStandardInputWithSevenZip) {
  testsupport::ScopedTempDir dir;
  std::filesystem::create_directory(dir.Path("my data"));
  const std::string work = dir.Path("my data") + testsupport::Sep();
  testsupport::WriteBytes(work + "file.txt", "contents worth protecting\n");
  const std::string archive = work + "secret.7z";
  const std::string secret = "s3cret pa55 word";
  const std::string input = secret + "\n";
  const std::string wrong = "not it\n";

  testing::internal::CaptureStdout();
  const std::string sevenZip = "\"" + testsupport::SevenZip() + "\"";
  // The password travels on standard input: the archive test fails without input or with the wrong
  // text, and passes with the right one.
  const std::string add =
      sevenZip + " -mmt=off a -mx=3 -r -mhe=on -p \"" + archive + "\" \"file.txt\" ";
  EXPECT_EQ(Run(add, work, &input), 0);
  EXPECT_TRUE(Logged("Everything is Ok"));
  const std::string test = sevenZip + " t \"" + archive + "\"";
  EXPECT_NE(Run(test, work), 0);
  EXPECT_NE(Run(test, work, &wrong), 0);
  EXPECT_EQ(Run(test, work, &input), 0);
  const std::string console = testing::internal::GetCapturedStdout();

  EXPECT_EQ(console.find(secret), std::string::npos);
  EXPECT_FALSE(LoggedAnywhere(secret));
  // The file's text must not appear in the archive's bytes, so the content was encrypted.
  EXPECT_EQ(testsupport::ReadBytes(archive).find("contents worth"), std::string::npos);
}

TEST_F(ExtProcess, PasswordNotInProcessList) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "reads the process list from /proc";
  const std::string secret = "s3cret-in-flight";
  const std::string input = secret + "\n";
  std::string cmdline;
  std::string environment;
  // While the child sleeps, the watcher reads its command line and environment from /proc, then
  // ends it so that Run returns.
  WhenReady([&] {
    const std::string proc = "/proc/" + std::to_string(ChildProcess.load());
    // Once the child has taken the text and settled into its long wait.
    WaitUntil([&] {
      cmdline = testsupport::ReadBytes(proc + "/cmdline");
      return cmdline.find("sleep") != std::string::npos;
    });
    environment = testsupport::ReadBytes(proc + "/environ");
    TerminateChildProcess();
  });
  const auto start = Clock::now();
  // The shell reads the password, signals ready and execs sleep. It is ended by
  // TerminateChildProcess, so the result is 1, and the time bound shows the 30 seconds were not
  // waited out.
  EXPECT_EQ(Run("/bin/sh -c \"read -r pw; echo ready; exec sleep 30\"", "", &input), 1);
  EXPECT_LT(SecondsSince(start), 15);
  watcher_.join();
  EXPECT_NE(cmdline.find("sleep"), std::string::npos);
  EXPECT_EQ(cmdline.find(secret), std::string::npos);
  EXPECT_EQ(environment.find(secret), std::string::npos);
  EXPECT_FALSE(LoggedAnywhere(secret));
}

TEST_F(ExtProcess, TerminateWithoutChild) {
  EXPECT_FALSE(TerminateChildProcess());
}

// A signal that ends the run between two Packs must not let the next archiver start and
// outlive the program. The ending holds for the rest of the process, so it runs in a child.
TEST_F(ExtProcess, NoChildStartsOnceTheRunIsEnded) {
  // The threadsafe style re-runs the test binary for the death test, so the Ending flag set inside
  // stays in that child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string command =
      testsupport::OnWindows() ? "cmd.exe /c exit 0" : "/bin/sh -c \"exit 0\"";
  // The child exits with 42 only when the first run succeeds and the second is refused with -1,
  // the interrupt flag and the log line.
  EXPECT_EXIT(
      {
        const bool ranBefore = Run(command) == 0;
        EXPECT_FALSE(EndChildProcesses());  // no child runs now
        const bool refused = Run(command) == -1 && LastProcessInterrupted() &&
                             Logged("Not started: the run is being ended.");
        std::exit(ranBefore && refused ? 42 : 1);
      },
      testing::ExitedWithCode(42), "");
}

TEST_F(ExtProcess, TerminateAsksFirstThenForces) {
  if (testsupport::OnWindows())
    GTEST_SKIP() << "a console program in a console of its own cannot be asked to end: Windows "
                    "ends it at once";
  // True when the child is still published 300 ms after the first request, so a request the child
  // ignores does not end it.
  std::atomic<bool> stillRunning{false};
  WhenReady([&] {
    ASSERT_TRUE(TerminateChildProcess());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stillRunning = ChildProcess.load() != 0;
    ASSERT_TRUE(TerminateChildProcess());
  });
  const auto start = Clock::now();
  // Ignored signals stay ignored across exec, so sleep survives the first request and only the
  // forcing second call ends it.
  EXPECT_EQ(Run("/bin/sh -c \"trap '' TERM; echo ready; exec sleep 30\""), 1);
  EXPECT_LT(SecondsSince(start), 15);
  watcher_.join();
  EXPECT_TRUE(stillRunning);
}

TEST_F(ExtProcess, ChildHandlingTheRequestItself) {
  if (testsupport::OnWindows())
    GTEST_SKIP() << "a console program in a console of its own cannot be asked to end: Windows "
                    "ends it at once";
  struct Case {
    std::string trap;
    int32_t code;
    bool interrupted;
  };
  // An archiver that cleans up and exits with an error counts as ended by the user; one that
  // still exits with 0 had finished its work.
  const Case cases[] = {{"exit 255", 1, true}, {"exit 0", 0, false}};
  // "exit 255" after the request is nonzero, so the result is 1 and the run counts as interrupted.
  // With "exit 0" the code 0 stands and the run does not count as interrupted.
  for (const Case& c : cases) {
    Log().Lines.clear();
    WhenReady([] { TerminateChildProcess(); });
    EXPECT_EQ(
        Run("/bin/sh -c \"trap '" + c.trap + "' TERM; echo ready; while :; do sleep 0.05; done\""),
        c.code)
        << c.trap;
    EXPECT_EQ(LastProcessInterrupted(), c.interrupted) << c.trap;
    // Joined within each pass so the next WhenReady can assign a fresh watcher.
    watcher_.join();
  }
}

// The console event thread runs the handler that ends the running child, as the program's
// console control handler does on Ctrl+C.
class ExtProcessEvents : public ExtProcess {
 protected:
  void SetUp() override {
    ExtProcess::SetUp();
    // Start refuses while a handler is registered, so TearDown must stop it before the next test.
    // events_ is read only after Run has returned.
    ASSERT_TRUE(platform::StartConsoleEventThread([this](platform::ConsoleEvent event) {
      events_.push_back(event);
      if (event == platform::ConsoleEvent::CtrlC) TerminateChildProcess();
    }));
  }
  void TearDown() override {
    platform::StopConsoleEventThread();
    ExtProcess::TearDown();
  }
  std::vector<platform::ConsoleEvent> events_;
};

TEST_F(ExtProcessEvents, CtrlCEndsTheRunningChild) {
  if (testsupport::OnWindows())
    GTEST_SKIP() << "the child signals the test program with kill, a POSIX shell command";
  const std::string self = std::to_string(platform::CurrentProcessId());
  const auto start = Clock::now();
  // The child sends INT to the test program after 0.3 s. The handler ends the child, so Run
  // returns 1 long before the sleep ends, with exactly one CtrlC event.
  EXPECT_EQ(Run("/bin/sh -c \"sleep 0.3; kill -INT " + self + "; exec sleep 30\""), 1);
  EXPECT_LT(SecondsSince(start), 15);
  EXPECT_TRUE(Logged("ExitCode: 1"));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], platform::ConsoleEvent::CtrlC);
}

TEST_F(ExtProcessEvents, ChildHasItsOwnSessionAndNoBlockedSignals) {
  if (testsupport::OnWindows())
    GTEST_SKIP()
        << "sessions and signal masks are POSIX; on Windows the child has a console of its own";
  ASSERT_EQ(Run("/bin/sh -c \"read -r p c s pp pgrp sid rest < /proc/self/stat; "
                "echo $$ $pgrp $sid; grep SigBlk /proc/self/status\""),
            0);
  const std::vector<std::string> lines = LoggedLines();
  ASSERT_EQ(lines.size(), 5u);
  const std::string id = lines[2].substr(0, lines[2].find(' '));
  // Process id, process group and session are equal: the child leads a new session and group,
  // apart from the test program.
  EXPECT_EQ(lines[2], id + " " + id + " " + id);
  EXPECT_NE(id, std::to_string(platform::CurrentProcessId()));
  // An all-zero mask: the child blocks no signal.
  EXPECT_EQ(lines[3], "SigBlk:\t0000000000000000");
}

}  // namespace

namespace {

// Windows: exit codes and output of a child in a console of its own, through cmd.exe.
TEST_F(ExtProcess, ExitCodesThroughCmd) {
  if (!testsupport::OnWindows()) GTEST_SKIP() << "cmd.exe is the Windows command interpreter";
  struct Case {
    std::string line;
    int32_t code;
  };
  const Case cases[] = {{"cmd /c exit 0", 0}, {"cmd /c exit 3", 3}, {"cmd /c exit 255", 255}};
  for (const Case& c : cases) {
    Log().Lines.clear();
    EXPECT_EQ(Run(c.line), c.code) << c.line;
    const std::vector<std::string> lines = LoggedLines();
    ASSERT_EQ(lines.size(), 3u) << c.line;
    EXPECT_EQ(lines[0], "CreateProcess: " + c.line);
    EXPECT_EQ(lines[2], "ExitCode: " + std::to_string(c.code));
  }
  Log().Lines.clear();
  const std::string input = "typed\r\n";
  // call expands %line% only after set /p has read the input, so the typed text is echoed back
  // without its line end.
  EXPECT_EQ(Run("cmd /c \"echo one& set /p line=& call echo got %line%\"", "", &input), 0);
  EXPECT_TRUE(Logged("one"));
  EXPECT_TRUE(Logged("got typed"));
}

}  // namespace
