#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ChildHelpers.h"
#include "TestSupport.h"
#include "platform/File.h"

namespace {

// What became of one start: the reason when it failed, else the output and the exit code.
struct Outcome {
  bool Started = false;
  uint32_t Error = 0;
  std::string Output;
  int32_t Code = -1;
};

Outcome Start(const std::string& commandLine, const std::string& folder = "") {
  platform::ProcessStart start;
  start.CommandLine = commandLine;
  start.Arguments = SplitArchiverCommandLine(commandLine);
  start.CurrentFolder = folder;
  Outcome outcome;
  platform::ChildHandle child;
  outcome.Started = platform::StartChild(start, child, outcome.Error);
  if (!outcome.Started) return outcome;
  uint32_t error = 0;
  platform::ServeChild(
      child, "", [&](const std::string& line) { outcome.Output += line + "\n"; }, error);
  platform::WaitForChildEnd(child, error);
  platform::ChildStatus status;
  if (platform::ReapChild(child, status, error)) outcome.Code = platform::ExitCodeOf(status);
  return outcome;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

TEST(ProcessTest, StartFailuresTellTheReason) {
  testsupport::ScopedTempDir dir;
  testsupport::WriteBytes(dir.Path("file"), "");
  const std::string self = Quoted(platform::RunningProgramPath());
  struct Case {
    std::string commandLine;
    std::string folder;
    uint32_t posixCode;
    uint32_t windowsCode;  // 0: any (Windows and Wine differ)
  };
  const Case cases[] = {
      {"no-such-program-for-quorvel -x", "", 2, 2},
      {Quoted(dir.Path("missing")), "", 2, 2},
      {Quoted(dir.Path("missing") + "/tool"), "", 2, 3},
      {Quoted(dir.Path("")), "", 13, 0},                  // a folder
      {self + " --version", dir.Path("missing"), 2, 267},  // the folder to start in is missing
      {self + " --version", dir.Path("file"), 20, 267},    // ... or a file
  };
  for (const Case& c : cases) {
    const Outcome outcome = Start(c.commandLine, c.folder);
    EXPECT_FALSE(outcome.Started) << c.commandLine << " in " << c.folder;
    const uint32_t code = testsupport::OnWindows() ? c.windowsCode : c.posixCode;
    if (code != 0) {
      EXPECT_EQ(outcome.Error, code) << c.commandLine << " in " << c.folder;
    }
  }
}

// A bare name is looked for in the absolute folders of PATH, in their order: a file there that
// may not be run is passed over, and neither the current folder nor a folder relative to it
// is ever searched, so a program planted there does not run.
TEST(ProcessTest, ProgramSearchInPath) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "the programs are POSIX shell scripts";
  testsupport::ScopedTempDir dir;
  const auto script = [&](const std::string& folder, const std::string& text, bool runnable) {
    std::filesystem::create_directories(dir.Path(folder));
    const std::string file = dir.Path(folder + "/tool");
    testsupport::WriteBytes(file, "#!/bin/sh\necho " + text + "\n");
    std::filesystem::permissions(file, runnable ? std::filesystem::perms::owner_all
                                                : std::filesystem::perms::owner_read);
  };
  script("closed", "closed", false);
  script("open", "open", true);
  script("work", "planted", true);
  script("work/rel", "planted", true);
  const std::string closed = dir.Path("closed");
  const std::string open = dir.Path("open");
  struct Case {
    std::string path;
    std::string output;  // empty: the start fails with code
    uint32_t code;
  };
  const Case cases[] = {
      {closed + ":" + open, "open\n", 0},
      {open + "/:" + closed, "open\n", 0},
      {closed, "", 13},
      {":.:rel:" + open, "open\n", 0},
      {":.:rel", "", 2},
      {"", "", 2},
  };
  for (const Case& c : cases) {
    const testsupport::ScopedEnvironment environment({{"PATH", c.path}});
    const Outcome outcome = Start("tool", dir.Path("work"));
    EXPECT_EQ(outcome.Started, !c.output.empty()) << c.path;
    EXPECT_EQ(outcome.Output, c.output) << c.path;
    EXPECT_EQ(outcome.Error, c.code) << c.path;
  }
}

// Looking for a program finds a file where a start would try one, and nowhere else: not in the
// current folder nor in a folder of PATH relative to it, not a folder of the program's name.
TEST(ProcessTest, FindProgramFileLooksWhereAStartLooks) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "POSIX names and PATH";
  testsupport::ScopedTempDir dir;
  for (const std::string folder : {"open", "work", "work/rel"}) {
    std::filesystem::create_directories(dir.Path(folder));
    testsupport::WriteBytes(dir.Path(folder + "/tool"), "#!/bin/sh\n");
  }
  std::filesystem::create_directories(dir.Path("folder/tool"));
  const std::string open = dir.Path("open");
  const std::string work = dir.Path("work");
  struct Case {
    std::string word;
    std::string path;
    std::string found;
    std::string searched;  // ProgramSearchPath
  };
  const Case cases[] = {
      {"tool", open, open + "/tool", open},
      {"tool", ":.:rel:" + dir.Path("folder") + ":" + open, open + "/tool",
       dir.Path("folder") + ":" + open},
      {"tool", ":.:rel", "", ""},
      {"rel/tool", "", work + "/rel/tool", ""},  // from the child's folder
      {open + "/tool", "", open + "/tool", ""},
      {dir.Path("missing/tool"), open, "", open},
      {dir.Path("folder/tool"), open, "", open},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word + " with PATH " + c.path);
    const testsupport::ScopedEnvironment environment({{"PATH", c.path}});
    EXPECT_EQ(platform::FindProgramFile(c.word, work), c.found);
    EXPECT_EQ(platform::ProgramSearchPath(), c.searched);
  }
}

// This test program starts a copy of itself that starts another one holding a lock; the middle
// one is killed by force. The last one must not outlive it: the lock becomes free.
TEST(ProcessTest, ChildEndsWithTheProgramThatStartedIt) {
  testsupport::ScopedTempDir dir;
  const std::string lock = dir.Path("lock");
  testsupport::WriteBytes(lock, "");
  platform::ChildHandle middle;
  uint32_t error = 0;
  ASSERT_TRUE(platform::StartChild(
      testsupport::HelperStart(testsupport::kStartLockHolder, lock), middle, error))
      << error;
  bool killed = false;
  std::string output;
  platform::ServeChild(
      middle, "",
      [&](const std::string& line) {
        output += line + "\n";
        if (line == "locked") killed = platform::TerminateChildGroup(middle.Id, true);
      },
      error);
  platform::WaitForChildEnd(middle, error);
  platform::ChildStatus status;
  ASSERT_TRUE(platform::ReapChild(middle, status, error)) << error;
  ASSERT_TRUE(killed) << output;

  platform::FileOpenOptions options;
  options.Access = platform::FileAccess::Write;
  options.ExclusiveLock = true;
  bool free = false;
  for (int i = 0; i < 200 && !free; ++i) {
    platform::FileHandle handle = platform::kInvalidHandle;
    free = platform::OpenFile(lock, options, handle, error);
    if (free) {
      platform::CloseFile(handle, error);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  EXPECT_TRUE(free) << "the lock holder outlived the process that started it";
}

}  // namespace
