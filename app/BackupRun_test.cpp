// The program end to end: scripts in temporary folders, the real 7z, the log read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "BackupRunFixture.h"
#include "FtpTestServer.h"
#include "TestSupport.h"
#include "files/uFiles.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::Sep;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
using BackupRunTest = testsupport::BackupRunTest;

TEST_F(BackupRunTest, IncludesMinusExcludesAreArchived) {
  WriteBytes(Root() + "skip.lst", "*.bin\n");
  Script("weekly.txt",
         "Include " + Root() + "data/*\nExclude *.tmp\nListexclude " + Root() + "skip.lst\nPack\n");
  const std::string console = RunScript("weekly.txt");
  EXPECT_EQ(console, "");
  ASSERT_EQ(BackupFolders().size(), 1u);
  EXPECT_TRUE(std::regex_match(
      BackupFolders()[0],
      std::regex(".*[/\\\\]out[/\\\\]\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_?\\d*[/\\\\]")));
  // 7z names the files from the folder of the wildcard; the cache folder stays, its .bin not.
  EXPECT_EQ(Listing(Archive("weekly.7z")),
            (std::set<std::string>{"docs", "docs/a.txt", "docs/b.doc", "cache", "top.txt"}));
  const std::string log = LogText();
  EXPECT_NE(log.find("\tI\tBackupDir: " + Out()), std::string::npos);
  EXPECT_NE(log.find("\tI\tParseConfiguration: " + Root() + "weekly.txt"), std::string::npos);
  EXPECT_NE(log.find("\tD\tExitCode: 0"), std::string::npos);
}

TEST_F(BackupRunTest, PasswordEncryptsDataAndHeadersAndStaysSecret) {
  Script("secret.txt", "Password Pa55 word\nInclude " + Root() + "data/docs/a.txt\nPack\n");
  RunScript("secret.txt");
  const std::string archive = Archive("secret.7z");
  ASSERT_TRUE(fs::exists(archive));
  EXPECT_NE(SevenZip("t -p- \"" + archive + "\""), 0);
  EXPECT_NE(SevenZip("t -pwrong \"" + archive + "\""), 0);
  EXPECT_EQ(SevenZip("t \"-pPa55 word\" \"" + archive + "\""), 0);
  EXPECT_TRUE(Listing(archive).empty());  // the file list is encrypted too
  EXPECT_EQ(Listing(archive, "\"Pa55 word\"").count("a.txt"), 1u);
  const std::string log = LogText();
  EXPECT_EQ(log.find("Pa55"), std::string::npos);
  EXPECT_NE(log.find("-mhe=on -sccUTF-8 -p \""), std::string::npos);
  EXPECT_EQ(ReadBytes(archive).find("alpha"), std::string::npos);
}

TEST_F(BackupRunTest, CompressionExpressionAndRangeError) {
  Script("ok.txt", "Compression 2+2\nInclude " + Root() + "data/top.txt\nPack\n");
  RunScript("ok.txt");
  EXPECT_NE(LogText().find("-mx=4 -r"), std::string::npos);

  Script("bad.txt", "Compression 12\nInclude " + Root() + "data/top.txt\nPack\nBogus\n");
  RunScript("bad.txt");
  const std::string log = LogText();
  EXPECT_NE(log.find("\tF\t[Error] (1, 3..3): Value 12 out of range 0..9"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(Archive("bad.7z")));
  EXPECT_EQ(CountOf(log, "BOGUS"), 0);  // the script ended at the error
}

TEST_F(BackupRunTest, TwoPacksUseAndStop) {
  Script("sub/used.txt", "");
  fs::create_directories(Root() + "sub");
  WriteBytes(Root() + "sub/local.txt", "local\n");
  Script("sub/used.txt", "Include sub/local.txt\nPack\nStop\nPack\nUnknown\n");
  Script("main.txt", "Include " + Root() + "data/top.txt\nPack\nExclude *.doc\nInclude " + Root() +
                         "data/docs/*\nPack\nUse sub/used.txt\nInclude data/docs/a.txt\nPack\n"
                         "Copyfile x\n# Pack\n#Pack\n\n");
  const std::string console = RunScript("main.txt");
  // Stop ended the used script and comments are silent.
  EXPECT_EQ(CountOf(console, "Warning: "), 0) << console;
  // The main archive got the top file, the documents without .doc and, after Use changed the
  // work folder to the main script's folder, data/docs/a.txt by its relative name.
  EXPECT_EQ(Listing(Archive("main.7z")),
            (std::set<std::string>{"top.txt", "a.txt", "draft.tmp", "data/docs/a.txt"}));
  // The used script ran in the using script's folder: sub/local.txt is named from there.
  EXPECT_EQ(Listing(Archive("used.7z")), (std::set<std::string>{"sub/local.txt"}));
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "ExitCode: 0"), 4);
  // The second Pack of the main script repeats nothing of the first.
  EXPECT_EQ(CountOf(log, "data/top.txt\" "), 1);
}

TEST_F(BackupRunTest, CopyToAFolderWithAndWithoutSeparator) {
  fs::create_directories(Root() + "store");
  Script("c.txt", "Include " + Root() + "data/top.txt\nPack\nCopy " + Root() + "store/\nCopy " +
                      Root() + "store/prefix-\n");
  RunScript("c.txt");
  EXPECT_TRUE(fs::exists(Root() + "store/c.7z"));
  EXPECT_TRUE(fs::exists(Root() + "store/prefix-c.7z"));
  EXPECT_EQ(ReadBytes(Root() + "store/c.7z"), ReadBytes(Archive("c.7z")));
}

namespace {

// Makes the dated backup folders of the next seconds in output, as runs before would have:
// a run now finds its name taken. Their names, sorted.
std::vector<std::string> MakeBackupFoldersOfTheNextSeconds(const std::string& output) {
  std::vector<std::string> folders;
  const auto now = std::chrono::system_clock::now();
  for (int s = 0; s < 20; ++s) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(s));
    char name[64];
    std::strftime(name, sizeof name, "%Y-%m-%d_%H_%M_%S", std::localtime(&t));
    fs::create_directories(output + name);
    folders.push_back(output + name + Sep());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

}  // namespace

TEST_F(BackupRunTest, ExistingBackupFolderGetsACounter) {
  // Every name of the next seconds exists already: the run must add _0001.
  MakeBackupFoldersOfTheNextSeconds(Out());
  Script("u.txt", "Include " + Root() + "data/top.txt\nPack\n");
  RunScript("u.txt");
  const std::string log = LogText();
  const size_t at = log.find("ParseConfiguration");
  ASSERT_NE(at, std::string::npos);
  int counted = 0;
  for (const auto& folder : BackupFolders()) {
    if (fs::exists(folder + "u.7z")) {
      EXPECT_NE(folder.find("_0001" + Sep()), std::string::npos) << folder;
      ++counted;
    }
  }
  EXPECT_EQ(counted, 1);
}

// A run that writes nothing into its dated backup folder does not leave it behind empty; one
// that packs keeps it.
TEST_F(BackupRunTest, ARunThatWritesNothingLeavesNoBackupFolder) {
  struct Case {
    std::string script;
    size_t folders;
  } cases[] = {
      {"Include " + Root() + "data/none.txt\nPack\n", 0},     // its only Include names nothing
      {"Include " + Root() + "data/*.none\nPack\n", 0},       // its pattern matches nothing
      {"Compression 12\nInclude " + Root() + "data/top.txt\nPack\n", 0},  // fails before it
      {"Include " + Root() + "data/top.txt\n", 0},             // never packs
      {"Include " + Root() + "data/top.txt\nPack\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    fs::remove_all(Out());
    fs::remove_all(UserData() + "Log");
    Script("n.txt", c.script);
    RunScript("n.txt");
    const std::string log = LogText();
    ASSERT_NE(log.find("\tI\tBackupDir: "), std::string::npos) << log;  // a folder was made
    ASSERT_EQ(BackupFolders().size(), c.folders);
    if (c.folders == 0) {
      EXPECT_TRUE(fs::exists(Out()));  // only the dated folder goes
      EXPECT_EQ(CountOf(log, " holds nothing and is removed."), 1) << log;
    } else {
      EXPECT_TRUE(fs::exists(BackupFolders()[0] + "n.7z"));
      EXPECT_EQ(CountOf(log, " holds nothing and is removed."), 0) << log;
    }
  }
}

// Dated folders that existed before a run stay, empty or not, even when the run writes
// nothing: only the folder the run made itself goes.
TEST_F(BackupRunTest, BackupFoldersThatExistedBeforeARunStay) {
  const std::vector<std::string> before = MakeBackupFoldersOfTheNextSeconds(Out());
  for (size_t i = 0; i < before.size(); i += 2) WriteBytes(before[i] + "old.7z", "old");
  Script("none.txt", "Include " + Root() + "data/none.txt\nPack\n");
  RunScript("none.txt");
  EXPECT_EQ(BackupFolders(), before);
  for (size_t i = 0; i < before.size(); i += 2) EXPECT_EQ(ReadBytes(before[i] + "old.7z"), "old");
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "_0001" + Sep() + " holds nothing and is removed."), 1) << log;
}

TEST_F(BackupRunTest, ScriptWordsWarningsAndComments) {
  Script("w.txt", "Compression\ninclude " + Root() + "data/top.txt\npack now\nPAK\n Pack\n");
  const std::string console = RunScript("w.txt");
  EXPECT_NE(console.find("Warning: Unknown command 'PAK'."), std::string::npos);
  EXPECT_NE(console.find("Warning: Unknown command ''."), std::string::npos);  // leading space
  EXPECT_EQ(CountOf(console, "Warning: Unknown command"), 2);
  EXPECT_TRUE(fs::exists(Archive("w.7z")));
  EXPECT_NE(LogText().find("-mx=3 -r"), std::string::npos);  // empty Compression: the default
}

TEST_F(BackupRunTest, MissingScriptAndMissingArchiver) {
  std::string console = RunScript("nothing.txt");
  EXPECT_NE(console.find("I/O Error: " + testsupport::CodeText(2, 2) + ": " + Root() + "nothing.txt"),
            std::string::npos) << console;
  // Nobody at a terminal: Ignore at once.
  EXPECT_NE(console.find("Warning: Nobody at the console can answer Retry or Ignore: Ignore."),
            std::string::npos);

  const std::string missing = Root() + "no-such-folder" + Sep();
  const testsupport::ScopedArchiverFolder archiver(UserData(), missing);
  Script("p.txt", "Include " + Root() + "data/top.txt\nPack\nPAK\n");
  console = RunScript("p.txt");
  EXPECT_EQ(CountOf(console, "I/O Error: "), 0) << console;
  EXPECT_NE(console.find("7-Zip was not found: looked for '" + missing + "7z" +
                         platform::ExecutableExtension() + "'"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("Unknown command 'PAK'"), std::string::npos);  // the script went on
  EXPECT_EQ(LogText().find("CreateProcess: "), std::string::npos);
}

// A Pack whose archiver cannot be found fails once, with where it was looked for: the file in
// the folder the registry names, or else the folders of PATH. Nothing is started, the script
// goes on, and the run ends as a failure.
TEST_F(BackupRunTest, AMissingArchiverFailsThePackAndSaysWhereItLooked) {
  const std::string sevenZip = std::string("7z") + platform::ExecutableExtension();
  const std::string place = testsupport::OnWindows()
                                ? "HKEY_CURRENT_USER\\Software\\7-ZIP\\Path"
                                : "Path in [Software\\7-ZIP] of " + UserData() + "registry.ini";
  const std::string noArchiver = Root() + "no-archiver";
  const std::string missing = Root() + "no-such-folder" + Sep();
  fs::create_directories(noArchiver);
  struct Case {
    std::string registryFolder;  // the folder the registry names, or empty
    std::string path;            // PATH for the run, or empty to keep the tests' own
    std::string message;
  } cases[] = {
      {"", noArchiver,
       "7-Zip was not found: looked for '" + sevenZip + "' in the folders of PATH '" + noArchiver +
           "', as '" + place + "' names no folder."},
      {missing, "",
       "7-Zip was not found: looked for '" + missing + sevenZip + "', as '" + place +
           "' names its folder."},
  };
  Script("p.txt", "Include " + Root() + "data/top.txt\nPack\nPAK\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const testsupport::ScopedArchiverFolder archiver(UserData(), c.registryFolder);
    std::vector<std::pair<std::string, std::string>> path;
    if (!c.path.empty()) path.emplace_back("PATH", c.path);
    const testsupport::ScopedEnvironment environment(path);
    int code = -1;
    const std::string console = testsupport::RunProgram(
        Root(), "-Log=Debug -ExitCode -Output=" + Out() + " -Input=" + Root() + "p.txt", "", "",
        QUORVEL_EXE, &code);
    EXPECT_EQ(code, 1) << console;
    EXPECT_NE(console.find("Error: " + c.message + "\n"), std::string::npos) << console;
    EXPECT_EQ(CountOf(console, "7-Zip was not found"), 1) << console;
    EXPECT_EQ(CountOf(console, "I/O Error"), 0) << console;
    EXPECT_EQ(CountOf(console, "exit code is"), 0) << console;
    EXPECT_NE(console.find("Unknown command 'PAK'"), std::string::npos) << console;
    EXPECT_NE(console.find("Finished with 1 failure and 1 warning;"), std::string::npos) << console;
    const std::string log = LogText();
    EXPECT_NE(log.find("\tE\t" + c.message), std::string::npos) << log;
    EXPECT_EQ(log.find("CreateProcess: "), std::string::npos);
    fs::remove(UserData() + "Log" + Sep() + testsupport::ProgramName() + ".log");
  }
}

TEST_F(BackupRunTest, ArchiverFoundThroughTheRegistryStandIn) {
  // On Windows the registry value that the test run set names the tests' 7-Zip.
  const std::string sevenZip = testsupport::OnWindows()          ? testsupport::SevenZip()
                               : ReadBytes("/usr/bin/7z").empty() ? "7z"
                                                                  : "/usr/bin/7z";
  const std::string folder = sevenZip.substr(0, sevenZip.size() - ExtractFileName(sevenZip).size());
  const testsupport::ScopedArchiverFolder archiver(UserData(), folder);
  Script("r.txt", "Include " + Root() + "data/top.txt\nPack\n");
  RunScript("r.txt");
  EXPECT_NE(LogText().find("CreateProcess: \"" + sevenZip + "\" -mmt=off"), std::string::npos);
  EXPECT_TRUE(fs::exists(Archive("r.7z")));
}

TEST_F(BackupRunTest, EnvironmentIniNamedValuesAndOutput) {
  fs::create_directories(UserData());
  WriteBytes(UserData() + "Environment.ini",
             "[Environment]\nSrc=" + Root() + "data\nOUTPUT=" + Root() + "from-ini\n");
  Script("e.txt", "Include %Src%/top.txt\nPack\n");
  testsupport::RunProgram(Root(), "-Input=" + Root() + "e.txt");
  ASSERT_TRUE(fs::exists(Root() + "from-ini"));
  const auto entry = *fs::directory_iterator(Root() + "from-ini");
  EXPECT_TRUE(fs::exists(entry.path() / "e.7z"));
}

// Depth alone would not end a script that uses itself twice: 2^32 scripts. A script that is
// running already is not run again; the depth limit still ends a long chain of scripts.
TEST_F(BackupRunTest, ScriptsUsingEachOtherAlwaysEnd) {
  Script("loop.txt", "Use loop.txt\nUse ./loop.txt\nUse other.txt\n");
  Script("other.txt", "Use " + Root() + "loop.txt\n");
  std::string console = RunScript("loop.txt");
  EXPECT_EQ(CountOf(console, "is running already"), 3) << console;
  EXPECT_NE(LogText().find("\tI\tFinished"), std::string::npos);

  for (int i = 0; i < 40; ++i) {
    Script("chain" + std::to_string(i) + ".txt", "Use chain" + std::to_string(i + 1) + ".txt\n");
  }
  console = RunScript("chain0.txt");
  EXPECT_EQ(CountOf(console, "levels deep."), 1) << console;
}

TEST_F(BackupRunTest, CopyToAnFtpServerUploadsTheBackupFolder) {
  ASSERT_TRUE(FtpServer().Running());
  Script("f.txt", "Include " + Root() + "data/top.txt\nPack\nCopy ftp://tester:secret@" +
                      FtpServer().Host() + "/backups\n");
  const std::string console = RunScript("f.txt");
  EXPECT_EQ(console, "");
  const std::string archive = Archive("f.7z");
  ASSERT_TRUE(fs::exists(archive));
  EXPECT_EQ(ReadBytes(Served() + "backups/f.7z"), ReadBytes(archive));
  const std::string log = LogText();
  EXPECT_NE(log.find("\tI\tUploading: " + archive), std::string::npos) << log;
  EXPECT_NE(log.find("Copy ftp://tester:*****@"), std::string::npos);
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

// A Pack that runs long enough to be interrupted: 7z on incompressible data at the slowest level.
class LongPackTest : public BackupRunTest {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    WriteBytes(Root() + "data/big.bin", testsupport::RandomBytes(40000000));
    fs::create_directories(Root() + "store");
    Script("long.txt", "Compression 9\nPassword VerySecret1\nInclude " + Root() +
                           "data/big.bin\nPack\nCopy " + Root() + "store/\nAfterPack\n");
  }

  // Starts quorvel on script and waits until its archiver has started runs times.
  std::unique_ptr<testsupport::BackgroundProgram> StartPacking(const std::string& script,
                                                               int runs,
                                                               const std::string& after = "") {
    auto program = std::make_unique<testsupport::BackgroundProgram>(
        Root(), "-Log=Debug -Output=" + Out() + " -Input=" + Root() + script + after);
    EXPECT_TRUE(program->Started());
    bool started = false;
    for (int i = 0; i < 200 && !started; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      started = CountOf(LogText(), "\tD\tCreateProcess: ") >= runs;
    }
    EXPECT_TRUE(started) << "no archiver started";
    return program;
  }

  // Right after the start the archiver may not have begun its work yet.
  static void LetTheArchiverWork() {
    std::this_thread::sleep_for(std::chrono::milliseconds(testsupport::OnWindows() ? 1000 : 300));
  }

  // Starts quorvel, waits until its archiver runs, raises the event and returns what the console
  // showed. On POSIX childCommandLine and childId receive the archiver's command line as the
  // process list has it and its id.
  std::string Interrupt(platform::ConsoleEvent event, std::string& childCommandLine,
                        std::string& childId) {
    auto program = StartPacking("long.txt", 1);
    if (!testsupport::OnWindows()) ReadChild(std::to_string(program->Id()), childCommandLine, childId);
    LetTheArchiverWork();
    EXPECT_TRUE(program->Send(event));
    return program->Finish();
  }

  // Whether the process of id has ended (POSIX), waiting a few seconds for it.
  static bool ChildGone(const std::string& childId) {
    bool gone = false;
    for (int i = 0; i < 100 && !gone; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gone = !fs::exists("/proc/" + childId + "/cmdline") ||
             ReadBytes("/proc/" + childId + "/stat").find(") Z ") != std::string::npos;
    }
    return gone;
  }

  static std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }

  static void ReadChild(const std::string& pid, std::string& childCommandLine,
                        std::string& childId) {
    std::string child;
    for (int i = 0; i < 100 && child.empty(); ++i) {
      child = ReadBytes("/proc/" + pid + "/task/" + pid + "/children");
      if (child.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (child.empty()) return;
    child.erase(child.find(' '));
    childId = child;
    for (int i = 0; i < 100 && childCommandLine.find("-mmt=off") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      childCommandLine = ReadBytes("/proc/" + child + "/cmdline");
      std::replace(childCommandLine.begin(), childCommandLine.end(), '\0', ' ');
    }
  }
};

TEST_F(LongPackTest, CtrlCEndsTheArchiverAndTheScriptGoesOn) {
  std::string childCommandLine, childId;
  const auto start = std::chrono::steady_clock::now();
  const std::string console = Interrupt(platform::ConsoleEvent::CtrlC, childCommandLine, childId);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  if (!testsupport::OnWindows()) {
    EXPECT_NE(childCommandLine.find("-mmt=off a -t7z -sae -mx=9 -r -mhe=on -sccUTF-8 -p " + Out()),
              std::string::npos)
        << childCommandLine;
    EXPECT_EQ(childCommandLine.find("VerySecret1"), std::string::npos) << childCommandLine;
  }
  EXPECT_NE(console.find("long.7z' exit code is '1'!"), std::string::npos) << console;
  EXPECT_NE(console.find("Unknown command 'AFTERPACK'."), std::string::npos) << console;
  // Exit code 1 is also the archiver's "complete, with warnings": the interrupted archive is
  // removed, and the Copy after it says so instead of copying an incomplete one.
  EXPECT_NE(console.find("long.7z' was interrupted and is removed."), std::string::npos);
  EXPECT_FALSE(fs::exists(Archive("long.7z")));
  EXPECT_NE(console.find("long.7z' was not made: it is not copied."), std::string::npos);
  EXPECT_FALSE(fs::exists(Root() + "store/long.7z"));
  const std::string log = LogText();
  EXPECT_NE(log.find("\tW\tAborted by user."), std::string::npos);
  EXPECT_NE(log.find("\tI\tFinished"), std::string::npos);
  EXPECT_EQ(log.find("VerySecret1"), std::string::npos);
}

TEST_F(LongPackTest, TerminationClosesTheLogAndEndsTheRun) {
  if (testsupport::OnWindows()) {
    GTEST_SKIP() << "Windows raises the close event only when the program's console closes; Wine 8 "
                    "then ends the program without running its console control handler (and "
                    "without a display there is no console window to close)";
  }
  std::string childCommandLine, childId;
  const std::string console = Interrupt(platform::ConsoleEvent::Close, childCommandLine, childId);
  EXPECT_EQ(console.find("AFTERPACK"), std::string::npos) << console;
  const std::string log = LogText();
  const size_t aborted = log.find("\tW\tAborted by user.");
  ASSERT_NE(aborted, std::string::npos) << log;
  EXPECT_NE(log.find("\tI\tFinished", aborted), std::string::npos);
  EXPECT_EQ(CountOf(log, "\r\n"), CountOf(log, "\n"));  // whole lines only
  // The archiver did not survive the program, nor did the temporary archive it was writing.
  EXPECT_TRUE(ChildGone(childId)) << childId;
  EXPECT_EQ(FilesIn(BackupFolders().back()), std::set<std::string>{});
}

// Ctrl+C in a script's second Pack removed the archive that its first Pack had completed.
TEST_F(LongPackTest, AnInterruptedPackLeavesTheArchiveAsItWas) {
  fs::create_directories(Root() + "first");
  Script("twice.txt", "Password VerySecret1\nInclude " + Root() + "data/top.txt\nPack\nCopy " +
                          Root() + "first/\nCompression 9\nInclude " + Root() +
                          "data/big.bin\nPack\nCopy " + Root() + "store/\n");
  auto program = StartPacking("twice.txt", 2);
  LetTheArchiverWork();
  EXPECT_TRUE(program->Send(platform::ConsoleEvent::CtrlC));
  const std::string console = program->Finish();
  const std::string archive = Archive("twice.7z");
  EXPECT_NE(console.find("twice.7z' was interrupted; it stays as it was before this Pack."),
            std::string::npos)
      << console;
  EXPECT_EQ(ReadBytes(archive), ReadBytes(Root() + "first/twice.7z"));
  EXPECT_EQ(Listing(archive, "VerySecret1"), std::set<std::string>{"top.txt"});
  // It lacks what the second Pack was to add: no Copy takes it.
  EXPECT_NE(console.find("twice.7z' is not copied: its Pack failed in this run."),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Root() + "store/twice.7z"));
  EXPECT_EQ(FilesIn(BackupFolders().back()), std::set<std::string>{"twice.7z"});
}

// SIGTERM in a script's second Pack: the first Pack's archive stays as it was and no Copy
// takes it. An ExitCode parameter after Input, as a scheduler's command line has it, was not read
// yet when the signal ended the run, which then ended with 0.
TEST_F(LongPackTest, TerminationInASecondPackKeepsTheArchiveAndEndsAsAFailure) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "see TerminationClosesTheLogAndEndsTheRun";
  fs::create_directories(Root() + "first");
  Script("twice.txt", "Password VerySecret1\nInclude " + Root() + "data/top.txt\nPack\nCopy " +
                          Root() + "first/\nCompression 9\nInclude " + Root() +
                          "data/big.bin\nPack\nCopy " + Root() + "store/\n");
  auto program = StartPacking("twice.txt", 2, " -ExitCode");
  LetTheArchiverWork();
  EXPECT_TRUE(program->Send(platform::ConsoleEvent::Close));
  const std::string console = program->Finish();
  EXPECT_EQ(program->ExitCode(), 1) << console;
  const std::string archive = Archive("twice.7z");
  EXPECT_EQ(ReadBytes(archive), ReadBytes(Root() + "first/twice.7z"));
  EXPECT_EQ(Listing(archive, "VerySecret1"), std::set<std::string>{"top.txt"});
  EXPECT_FALSE(fs::exists(Root() + "store/twice.7z"));
}

// Killed hard, the program left the archiver running and writing a partial archive under the
// archive's real name, where a restore would later find it broken.
TEST_F(LongPackTest, AHardKillLeavesNoPartArchiveAndALaterRunRemovesTheRest) {
  std::string childCommandLine, childId;
  auto program = StartPacking("long.txt", 1);
  if (!testsupport::OnWindows()) ReadChild(std::to_string(program->Id()), childCommandLine, childId);
  LetTheArchiverWork();
  ASSERT_TRUE(program->Kill());
  program->Finish();
  if (!testsupport::OnWindows()) {
    EXPECT_EQ(program->ExitCode(), 128 + 9);
    EXPECT_TRUE(ChildGone(childId)) << "the archiver outlived the program";
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  const std::string folder = BackupFolders().back();
  EXPECT_FALSE(fs::exists(folder + "long.7z"));
  const std::set<std::string> left = FilesIn(folder);
  for (const std::string& name : left) {
    EXPECT_EQ(name.rfind("long.7z.quorvel-", 0), 0u) << name;
  }
  const std::string journal = UserData() + "Transfers.journal";
  EXPECT_NE(ReadBytes(journal).find("\tpack\t"), std::string::npos);
  // The next run's Pack removes what the journal proves the dead run's.
  Script("small.txt", "Include " + Root() + "data/top.txt\nPack\n");
  EXPECT_EQ(RunScript("small.txt"), "");
  EXPECT_EQ(FilesIn(folder), std::set<std::string>{});
  EXPECT_EQ(ReadBytes(journal).find("\tpack\t"), std::string::npos);
}
