// How the program runs its scripts, with the real program and the real archiver: a script runs
// once per run however often it is named.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "BackupRunFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::CountOf;

namespace {

class ScriptFilesTest : public testsupport::BackupRunTest {
 protected:
  // Runs the scripts given (each "-Input=..." in args) with -ExitCode; its exit code in code.
  std::string RunWithExitCode(const std::string& args, int& code) {
    return testsupport::RunProgram(Root(),
                                   "-Log=Debug -Output=" + Out() + " " + args + " -ExitCode", "",
                                   "", QUORVEL_EXE, &code);
  }
};

// Each script used all the others: it ran once for every path through them (326 runs for six
// scripts, 25 s and 151 MB of log for nine, hours for twelve). Each runs once now, and every
// further Use of it is a warning that names it.
TEST_F(ScriptFilesTest, ScriptsThatUseEachOtherRunOnceEach) {
  const int n = 6;
  for (int i = 0; i < n; ++i) {
    std::string text;
    for (int j = 0; j < n; ++j) {
      const std::string name = "s" + std::to_string(j) + ".txt";
      // Two spellings of one file are one script.
      if (j != i) text += "Use " + (j % 2 == 0 ? name : Root() + "./" + name) + "\n";
    }
    Script("s" + std::to_string(i) + ".txt", text);
  }
  int code = -1;
  const std::string console = RunWithExitCode("-Input=" + Root() + "s0.txt", code);
  EXPECT_EQ(code, 3) << console;
  EXPECT_EQ(CountOf(LogText(), "ParseConfigurationLine: Use "), n * (n - 1));
  // s5 runs last, from s4, while s0 to s4 still run; s0 finds s2 to s5 done.
  EXPECT_EQ(CountOf(console, "' is not run: it is running already"), 15) << console;
  EXPECT_EQ(CountOf(console, "' is not run: it has run already."), 10) << console;
  EXPECT_EQ(CountOf(console, "Warning: Script '" + Root() +
                                 "./s5.txt' is not run: it has run "
                                 "already."),
            4)
      << console;
}

// Named three times on the command line (twice through another spelling, once through a
// link), a script packs once; the later ones are warnings.
TEST_F(ScriptFilesTest, AScriptNamedTwiceOnTheCommandLineRunsOnce) {
  Script("once.txt", "Include " + Root() + "data/top.txt\nPack\n");
  fs::create_symlink(Root() + "once.txt", Root() + "link.txt");
  int code = -1;
  const std::string console = RunWithExitCode(
      "-Input=" + Root() + "once.txt -Input=" + Root() + "./once.txt -Input=" + Root() + "link.txt",
      code);
  EXPECT_EQ(code, 3) << console;
  EXPECT_EQ(CountOf(LogText(), "ParseConfigurationLine: Pack"), 1);
  EXPECT_EQ(CountOf(console, "' is not run: it has run already."), 2) << console;
  EXPECT_NE(console.find("Script '" + Root() + "link.txt' is not run"), std::string::npos);
  EXPECT_EQ(BackupFolders().size(), 1u);
  EXPECT_EQ(Listing(Archive("once.7z")), std::set<std::string>{"top.txt"});
}

}  // namespace
