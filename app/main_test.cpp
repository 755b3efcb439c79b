// The built program, started as a user would start it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "platform/Charset.h"
#include "platform/VersionInfo.h"

namespace {

using testsupport::CountOf;
using testsupport::ReadBytes;
using testsupport::RunProgram;
using testsupport::ScopedTempDir;
using testsupport::WriteBytes;
namespace fs = std::filesystem;

std::string HelpTable() {
  return "Information: Parameter\tDescription\n" + std::string(78, '-') +
         "\nOutput\t\tOutput foder for backup (i.e. D:\\backup\\)\n"
         "Input\t\tInput script (i.e. weekly.txt)\n"
         "Hide\t\tHide all console windows\n"
         "Log\t\tLogging level: "
         "Log[Confirmation|Debug|Information|Warning|Error|Fatal Error|None]\n"
         "ExitCode\t\tExit code tells the outcome: 1 failed, 3 warnings, 0 fine\n.\n";
}

// A question nobody at a terminal can answer is not put; the console says so.
constexpr const char* kUnanswered =
    "Warning: Nobody at the console can answer Retry or Ignore: Ignore.\n";

// The log in the private user data folder; its name without ".log" is the program's name.
std::string LogName(const ScopedTempDir& dir, const std::string& name = "") {
  const std::string program = testsupport::ProgramName();
  return (fs::path(dir.Path("config")) / "Quorvel" / program / "Log" /
          (name.empty() ? program + ".log" : name))
      .string();
}

// A copy of the program in dir/bin/, for tests of files beside the program.
std::string CopyProgram(const ScopedTempDir& dir) {
  return testsupport::CopyProgramInto(dir.Path("bin"));
}


TEST(Program, NoParameterShowsTheHelpTable) {
  ScopedTempDir dir;
  const std::string out = RunProgram(dir.Folder(), "");
  EXPECT_EQ(out,
            "Warning: No parameter specified. (Quorvel.exe -Output=D:\\backup\\ "
            "-Input=weekly.txt\n" +
                HelpTable());
  const std::string log = testsupport::LogText(LogName(dir));
  EXPECT_EQ(log.rfind("\xEF\xBB\xBF;Local Date Time\tType\tMessage\r\n", 0), 0u);
  EXPECT_NE(log.find("\tI\tStarted\r\n"), std::string::npos);
  EXPECT_NE(log.find("\tI\tReading command line: " QUORVEL_EXE "\r\n"), std::string::npos);
  EXPECT_NE(log.find("\tW\tNo parameter specified."), std::string::npos);
  EXPECT_NE(log.find("\tI\tFinished\r\n"), std::string::npos);
  int tempFolders = 0;
  for (const auto& e : fs::directory_iterator(dir.Path("tmp"))) {
    const auto perms = fs::status(e.path()).permissions();
    if (e.path().filename().string().rfind("_" + testsupport::ProgramName(), 0) == 0) {
      ++tempFolders;
      if (!testsupport::OnWindows()) {
        EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
      }
    }
  }
  EXPECT_EQ(tempFolders, 1);
}

// Windows hands over the command line in UTF-16, and the program reads it in the system's code
// page: a parameter with a character that the code page lacks is refused (its "?" would name
// another file, or a wildcard), and the parameters around it are read as usual.
TEST(Program, ParametersTheCodePageCannotHoldAreRefused) {
  if (!testsupport::OnWindows()) {
    GTEST_SKIP() << "POSIX hands the arguments over as the bytes they are, with no conversion";
  }
  if (platform::LocaleCharset() == "CP65001") {
    GTEST_SKIP() << "the system's code page is UTF-8, which holds every character";
  }
  ScopedTempDir dir;
  // Names in UTF-8, as this test hands the command line over from UTF-8; "café" fits
  // windows-1252, the omega does not.
  const std::string script = dir.Folder() + "caf\xC3\xA9.txt";
  WriteBytes(testsupport::Utf8Path(script), "Bogus\n");
  std::string out;
  {
    // This program hands the command line over from UTF-8, so that the omega reaches Windows.
    const testsupport::ScopedCodePage utf8("UTF-8");
    int code = 0;
    out = RunProgram(dir.Folder(), "-Input=" + dir.Folder() + "\xCE\xA9.txt -Input=" + script +
                                       " -ExitCode",
                     "", "", QUORVEL_EXE, &code);
    EXPECT_EQ(code, 1);
  }
  EXPECT_NE(out.find("Warning: Command line parameter '-Input=" + dir.Folder() + "?.txt" +
                     "' holds characters that the system's code page cannot hold and is not "
                     "used.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(CountOf(out, "Unknown command 'BOGUS'"), 1) << out;
}

TEST(Program, ParametersAndLogLevels) {
  ScopedTempDir dir;
  const std::string out = RunProgram(dir.Folder(), "-Log=debug x \"/Foo bar\" --Log");
  EXPECT_EQ(out.substr(0, out.find("Warning: Finished")),
            "Warning: Illegal 'Foo bar' command line parameter.\n"
            "Warning: Illegal '-Log' command line parameter.\n");
  // A mistyped parameter is no fine run.
  EXPECT_NE(out.find("Warning: Finished with 0 failures and 2 warnings; see the log "),
            std::string::npos);
  std::string log = testsupport::LogText(LogName(dir));
  EXPECT_NE(log.find("Reading command line: " QUORVEL_EXE " -Log=debug x \"/Foo bar\" --Log\r\n"),
            std::string::npos);
  EXPECT_EQ(CountOf(log, "\tW\tIllegal "), 2);
  EXPECT_EQ(CountOf(log, "\tI\tFinished"), 1);
  // None: nothing after the parameter, not even Finished.
  const std::string none = RunProgram(dir.Folder(), "/log=None -Bad");
  EXPECT_EQ(none.substr(0, none.find("Warning: Finished")),
            "Warning: Illegal 'Bad' command line parameter.\n");
  log = testsupport::LogText(LogName(dir));
  EXPECT_EQ(CountOf(log, "\tI\tStarted"), 2);
  EXPECT_EQ(CountOf(log, "\tI\tFinished"), 1);
  EXPECT_EQ(CountOf(log, "Illegal 'Bad'"), 0);
}

TEST(Program, LockedLogGoesOnInTheNextName) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "flock(1) holds the lock: a POSIX tool";
  ScopedTempDir dir;
  fs::create_directories(dir.Path("config/Quorvel/quorvel/Log"));
  // flock(1) holds the log's lock while the program runs, as a second writer would.
  if (std::system("flock --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no flock";
  const std::string out =
      RunProgram(dir.Folder(), "-Log=Warning", "I\n", "flock '" + LogName(dir) + "'");
  EXPECT_EQ(CountOf(out, "I/O Error: Error Code 11 - Resource temporarily unavailable: " +
                             LogName(dir) + "\n" + kUnanswered),
            1)
      << out;
  EXPECT_NE(ReadBytes(LogName(dir, "quorvel1.log")).find("\tI\tStarted\r\n"), std::string::npos);
}

// A person at a terminal answers: Retry twice while the lock is held, then Ignore. Answers that
// come otherwise are no person's: the question is not put, Ignore at once.
TEST(Program, RetryAnswersFromATerminalOnly) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "flock(1), script(1) and sh: POSIX tools";
  ScopedTempDir dir;
  fs::create_directories(dir.Path("config/Quorvel/quorvel/Log"));
  if (std::system("flock --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no flock";
  if (std::system("script --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script";
  const std::string flock = "flock '" + LogName(dir) + "' ";
  // script(1) runs the program at a terminal of its own and types its input there.
  const std::string out = RunProgram(dir.Folder(), "-Log=Warning", "r\nRetry\nnope\n",
                                     flock + "sh -c 'exec script -qec \"$0 $*\" /dev/null'");
  EXPECT_EQ(CountOf(out, "Press [R]etry or [I]gnore."), 3) << out;
  EXPECT_EQ(CountOf(out, "Nobody"), 0) << out;
  EXPECT_TRUE(fs::exists(LogName(dir, "quorvel1.log")));
  WriteBytes(dir.Path("answers.txt"), "r\nRetry\nnope\n");
  for (const char* notAPerson : {
           "sh -c 'cat answers.txt | \"$0\" \"$@\"'",  // a pipe
           "sh -c 'exec \"$0\" \"$@\" <&-'",         // no standard input at all
       }) {
    const std::string none = RunProgram(dir.Folder(), "-Log=Warning", "", flock + notAPerson);
    EXPECT_EQ(CountOf(none, "Press [R]etry or [I]gnore."), 0) << notAPerson << "\n" << none;
    EXPECT_EQ(CountOf(none, kUnanswered), 1) << notAPerson << "\n" << none;
  }
  // A background job of a shell with job control ("quorvel ... &" at a terminal): a read of the
  // terminal would stop it (SIGTTIN) until someone brought it to the foreground.
  WriteBytes(dir.Path("job.sh"), "set -m\n\"$@\" &\nwait $!\necho \"job ended: $?\"\n");
  const std::string job =
      RunProgram(dir.Folder(), "-Log=Warning", "",
                 flock + "sh -c 'exec script -qec \"sh job.sh $0 $*\" /dev/null'");
  EXPECT_NE(job.find("job ended: 0"), std::string::npos) << job;
  EXPECT_EQ(CountOf(job, "Press [R]etry or [I]gnore."), 0) << job;
  EXPECT_EQ(CountOf(job, "Nobody at the console can answer Retry or Ignore: Ignore."), 1) << job;
}

TEST(Program, UnreadableLogAsAnotherUser) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "file permissions and setpriv: POSIX";
  ScopedTempDir dir;
  const std::string log = LogName(dir);
  fs::create_directories(fs::path(log).parent_path());
  WriteBytes(log, "");
  fs::permissions(log, fs::perms::none);
  std::string prefix;
  if (std::ifstream(log).good()) {
    // Root reads every file: run the program as the user nobody, with the folders open to it.
    if (std::system("setpriv --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    fs::create_directories(dir.Path("home"));
    fs::create_directories(dir.Path("tmp"));
    for (const auto& e : fs::recursive_directory_iterator(dir.Folder())) {
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::all);
    }
    fs::permissions(dir.Folder(), fs::perms::all);
  }
  const std::string out = RunProgram(dir.Folder(), "-Log=Warning", "I\n", prefix);
  EXPECT_EQ(CountOf(out, "Permission denied: " + log + "\n" + kUnanswered), 1) << out;
  EXPECT_NE(ReadBytes(LogName(dir, "quorvel1.log")).find("\tI\tStarted\r\n"), std::string::npos);
}

TEST(Program, FullDiskIsReportedAndNothingCrashes) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "ulimit stands in for a full disk: a POSIX shell feature";
  ScopedTempDir dir;
  const std::string log = LogName(dir);
  fs::create_directories(dir.Path("config/Quorvel/quorvel/Log"));
  WriteBytes(log, "\xEF\xBB\xBF;Local Date Time\tType\tMessage\r\n" + std::string(4000, 'x'));
  // A file size limit of 4096 bytes (8 blocks of 512) stands in for a full disk: writes beyond
  // it fail with "File too large" instead of ending the program.
  const std::string out =
      RunProgram(dir.Folder(), "-Log=Warning", std::string(10, '\n'), "trap '' XFSZ; ulimit -f 8;");
  EXPECT_GE(CountOf(out, "File too large: " + log), 1) << out;
  const std::string content = ReadBytes(log);
  EXPECT_LE(content.size(), 4096u);
  EXPECT_EQ(content.find(std::string(4000, 'x')), 34u);  // the old lines are kept
  // Every line in the file is whole: a line cut off by the limit is removed again.
  EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
}

// What the log cannot say itself reaches the console once and counts as a warning: lines lost
// on a full disk, and a log that goes on under another name because a second run holds it or
// a folder of its name is in the way. Whoever answers the log's question: nobody (standard
// input from a file), or a person at a terminal who answers Ignore.
TEST(Program, LogTroubleIsShownAndCounted) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "ulimit, flock(1) and script(1): POSIX tools";
  if (std::system("flock --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no flock";
  if (std::system("script --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no script";
  // script(1) runs the program at a terminal of its own and types its input there.
  const std::string atTerminal = "sh -c 'exec script -qec \"$0 $*\" /dev/null'";
  const std::string fullDisk = "trap '' XFSZ; ulimit -f 8; ";  // 4096 bytes, as above
  enum class Trouble { FullDisk, HeldByAnotherRun, FolderInTheWay };
  struct Case {
    Trouble trouble;
    bool person;
    const char* summary;  // the warnings: the log's trouble, and each question nobody answered
  } cases[] = {
      {Trouble::FullDisk, false, "Finished with 0 failures and 2 warnings"},
      {Trouble::FullDisk, true, "Finished with 0 failures and 1 warning"},
      {Trouble::HeldByAnotherRun, false, "Finished with 0 failures and 2 warnings"},
      {Trouble::HeldByAnotherRun, true, "Finished with 0 failures and 1 warning"},
      {Trouble::FolderInTheWay, false, "Finished with 0 failures and 2 warnings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.trouble) * 2 + (c.person ? 1 : 0));
    ScopedTempDir dir;
    const std::string log = LogName(dir);
    fs::create_directories(dir.Path("config/Quorvel/quorvel/Log"));
    std::string prefix = c.person ? atTerminal : "";
    std::string shown = "Warning: The log '" + log + "' is in use or cannot be opened: this run "
                        "logs to '" + LogName(dir, "quorvel1.log") + "'.";
    if (c.trouble == Trouble::FullDisk) {
      WriteBytes(log, "\xEF\xBB\xBF;Local Date Time\tType\tMessage\r\n" + std::string(4000, 'x'));
      prefix = fullDisk + prefix;
      shown = "Warning: The log '" + log + "' lacks lines: Error Code 27 - File too large.";
    } else if (c.trouble == Trouble::HeldByAnotherRun) {
      prefix = "flock '" + log + "' " + prefix;
    } else {
      fs::create_directories(log);
    }
    int code = -1;
    std::string answers;  // Ignore, to every question
    for (int i = 0; i < 10; ++i) answers += "i\n";
    const std::string out =
        RunProgram(dir.Folder(), "-Log=Warning -ExitCode", answers, prefix, QUORVEL_EXE, &code);
    EXPECT_EQ(CountOf(out, shown), 1) << out;
    EXPECT_EQ(CountOf(out, c.summary), 1) << out;
    EXPECT_EQ(code, 3) << out;
  }
}

TEST(Program, OldLogBesideTheProgram) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "the old log beside the program is a POSIX case of the log unit";
  ScopedTempDir dir;
  const std::string exe = CopyProgram(dir);
  WriteBytes(dir.Path("bin/.log"), "S\t2005-01-01 12:00:00\r\nF\t2005-01-01 12:00:05\r\n");
  RunProgram(dir.Folder(), "-Log=None", "", "", exe);
  EXPECT_FALSE(fs::exists(dir.Path("bin/.log")));
  const std::string log = testsupport::LogText(LogName(dir));
  EXPECT_EQ(log.rfind("\xEF\xBB\xBF;Local Date Time\tType\tMessage\r\n"
                      "2005-01-01 12:00:00\tI\tStarted\r\n"
                      "2005-01-01 12:00:05\tI\tFinished\r\n",
                      0),
            0u);
  EXPECT_EQ(CountOf(log, "\tI\tStarted"), 2);

  // An existing main log is never replaced: it keeps its lines and the old log stays.
  WriteBytes(dir.Path("bin/.log"), "S\t1999-01-01 00:00:00\r\n");
  RunProgram(dir.Folder(), "-Log=None", "", "", exe);
  EXPECT_TRUE(fs::exists(dir.Path("bin/.log")));
  const std::string after = testsupport::LogText(LogName(dir));
  EXPECT_EQ(after.rfind(log, 0), 0u);
  EXPECT_EQ(CountOf(after, "1999"), 0);
}

// Started through PATH, the program's command line has no folder part: the current folder is
// the work folder for relative names, but the program's own files are looked up beside the
// program file only. A quorvel.ini or an old ".log" of a stranger in the current folder is
// neither used nor touched.
TEST(Program, StartedThroughPath) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "the PATH is set through the shell";
  ScopedTempDir dir;
  CopyProgram(dir);
  WriteBytes(dir.Path("quorvel.ini"), "");
  WriteBytes(dir.Path(".log"), "S\t2005-01-01 12:00:00\r\n");
  WriteBytes(dir.Path("script.txt"), "Bogus\n");
  const std::string out = RunProgram(dir.Folder(), "-Log=Warning -Input=script.txt", "",
                                     "PATH='" + dir.Path("bin") + "':\"$PATH\"", "quorvel");
  EXPECT_NE(out.find("Unknown command 'BOGUS'"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir.Path("Log")));
  EXPECT_EQ(ReadBytes(dir.Path(".log")), "S\t2005-01-01 12:00:00\r\n");
  const std::string log = ReadBytes(LogName(dir));
  EXPECT_NE(log.find("\tI\tReading command line: quorvel -Log=Warning"), std::string::npos);
  EXPECT_EQ(log.find("2005-01-01"), std::string::npos);

  // Beside the program file, the same file does make the program portable.
  WriteBytes(dir.Path("bin/quorvel.ini"), "");
  RunProgram(dir.Folder(), "-Log=Warning", "", "PATH='" + dir.Path("bin") + "':\"$PATH\"",
             "quorvel");
  EXPECT_TRUE(fs::exists(dir.Path("bin/Log/quorvel.log")));
}

TEST(Program, PortableModeKeepsTheLogBesideTheProgram) {
  ScopedTempDir dir;
  const std::string exe = CopyProgram(dir);
  const std::string program = testsupport::ProgramName();
  WriteBytes(dir.Path("bin/" + program + ".ini"), "");
  RunProgram(dir.Folder(), "-Log=None", "", "", exe);
  EXPECT_TRUE(fs::exists(dir.Path("bin/Log/" + program + ".log")));
  EXPECT_FALSE(fs::exists(LogName(dir)));
}

// Windows reads the manifest when the program starts: it names Windows 10 as supported (else
// the system's compatibility layers apply), takes paths past 260 characters where the system
// allows them, and leaves the ANSI code page as the system sets it (the program's texts are in
// that code page).
TEST(Program, ManifestOfTheWindowsBuild) {
  if (!testsupport::OnWindows()) GTEST_SKIP() << "programs carry no manifest on POSIX";
  std::string manifest;
  ASSERT_TRUE(platform::LoadManifestResource(QUORVEL_EXE, manifest));
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find(">true</longPathAware>"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
  EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos) << manifest;
}

}  // namespace
