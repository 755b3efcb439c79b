// What a Pack's outcome lets the Copies after it do, with the real archiver: two scripts of one
// name never share an archive, and the archive of a Pack that failed (an Include that names
// nothing) stays in the backup folder but never replaces a good copy, whichever script's Copy
// comes after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "BackupRunFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

class PackOutcomeTest : public testsupport::BackupRunTest {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    fs::create_directories(Root() + "store");
  }
  std::string Stored(const std::string& name) const { return Root() + "store/" + name; }
  // Runs a script with -ExitCode; its exit code in code.
  std::string RunWithExitCode(const std::string& script, int& code) {
    return testsupport::RunProgram(Root(),
                                   "-Log=Debug -Output=" + Out() + " -Input=" + Root() + script +
                                       " -ExitCode",
                                   "", "", QUORVEL_EXE, &code);
  }
};

// Scripts a/x.txt and b/x.txt both packed into x.7z: without passwords the archives merged,
// with different passwords the second Pack failed, and with b's source gone b's Copy replaced
// b's good copy with a's data.
TEST_F(PackOutcomeTest, ScriptsOfOneNameNeverShareAnArchive) {
  fs::create_directories(Root() + "a");
  fs::create_directories(Root() + "b");
  Script("a/x.txt", "Password AlphaPass1\nInclude " + Root() + "data/docs/a.txt\nPack\nCopy " +
                        Root() + "store/\n");
  Script("b/x.txt", "Password BravoPass2\nInclude " + Root() + "data/top.txt\nPack\nCopy " +
                        Root() + "store/\n");
  // a is used twice: it runs once, and keeps its own archive.
  Script("main.txt", "Use a/x.txt\nUse b/x.txt\nUse a/x.txt\n");
  std::string console = RunScript("main.txt");
  EXPECT_EQ(CountOf(console, "' would both pack into '"), 1) << console;
  EXPECT_NE(console.find("x.txt' packs into '" + Archive("x_0001.7z") + "'."), std::string::npos)
      << console;
  EXPECT_EQ(Listing(Archive("x.7z"), "AlphaPass1"), std::set<std::string>{"a.txt"});
  EXPECT_EQ(Listing(Archive("x_0001.7z"), "BravoPass2"), std::set<std::string>{"top.txt"});
  EXPECT_FALSE(fs::exists(Archive("x_0002.7z")));
  EXPECT_EQ(ReadBytes(Stored("x.7z")), ReadBytes(Archive("x.7z")));
  const std::string bravo = ReadBytes(Archive("x_0001.7z"));
  EXPECT_EQ(ReadBytes(Stored("x_0001.7z")), bravo);

  // b's source is gone: b's good copy stays, and a's data never takes its place.
  fs::remove(Root() + "data/top.txt");
  console = RunScript("main.txt");
  EXPECT_NE(console.find("x_0001.7z' was not made: it is not copied."), std::string::npos)
      << console;
  EXPECT_EQ(ReadBytes(Stored("x_0001.7z")), bravo);
  EXPECT_EQ(Listing(Stored("x.7z"), "AlphaPass1"), std::set<std::string>{"a.txt"});
}

// Only Packs claim an archive: a script that only uses another of its name (main x.txt, which
// uses sub/x.txt) took x.7z for itself, so the one that packs got x_0001.7z and the run a
// warning, every time.
TEST_F(PackOutcomeTest, AScriptThatPacksNothingClaimsNoArchive) {
  fs::create_directories(Root() + "sub");
  Script("sub/x.txt", "Include " + Root() + "data/top.txt\nPack\nCopy " + Root() + "store/\n");
  Script("x.txt", "Use sub/x.txt\n");
  int code = -1;
  const std::string console = RunWithExitCode("x.txt", code);
  EXPECT_EQ(code, 0) << console;
  EXPECT_EQ(Listing(Archive("x.7z")), std::set<std::string>{"top.txt"});
  EXPECT_EQ(ReadBytes(Stored("x.7z")), ReadBytes(Archive("x.7z")));
  EXPECT_FALSE(fs::exists(Archive("x_0001.7z")));
}

// Of two Includes one names nothing (an unmounted disk): the Pack used to be a warning, and the
// Copies after it replaced the good copies that held both sources with one that holds one.
TEST_F(PackOutcomeTest, AnIncludeThatNamesNothingFailsItsPackAndKeepsTheGoodCopies) {
  ASSERT_TRUE(FtpServer().Running());
  fs::create_directories(Root() + "disk");
  WriteBytes(Root() + "disk/photo.jpg", "photo\n");
  Script("inner.txt", "Include " + Root() + "data/docs\nInclude " + Root() +
                          "disk\nPack\nCopy " + Root() + "store/\n");
  // The upload belongs to the script that uses inner.txt: it leaves inner's archive out too.
  Script("main.txt", "Use inner.txt\nCopy ftp://tester:secret@" + FtpServer().Host() + "/srv\n");
  int code = -1;
  std::string console = RunWithExitCode("main.txt", code);
  ASSERT_EQ(code, 0) << console;
  const std::string good = ReadBytes(Archive("inner.7z"));
  ASSERT_EQ(ReadBytes(Stored("inner.7z")), good);
  ASSERT_EQ(ReadBytes(Served() + "srv/inner.7z"), good);

  fs::remove_all(Root() + "disk");
  console = RunWithExitCode("main.txt", code);
  EXPECT_EQ(code, 1) << console;
  EXPECT_NE(console.find("Include '" + Root() + "disk' does not exist."), std::string::npos)
      << console;
  const std::string archive = Archive("inner.7z");
  EXPECT_NE(console.find("Error: Archive '" + archive +
                         "' lacks an Include that names nothing; it stays in the backup folder "
                         "but is not copied or uploaded."),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("Error: Archive '" + archive +
                         "' is not copied: its Pack failed in this run."),
            std::string::npos);
  EXPECT_NE(console.find("Error: Archive '" + archive +
                         "' is not uploaded: its Pack failed in this run."),
            std::string::npos);
  // What could be packed is in the backup folder; the copies elsewhere are as they were.
  EXPECT_EQ(Listing(archive).count("docs/a.txt"), 1u);
  EXPECT_EQ(Listing(archive).count("disk/photo.jpg"), 0u);
  EXPECT_EQ(ReadBytes(Stored("inner.7z")), good);
  EXPECT_EQ(ReadBytes(Served() + "srv/inner.7z"), good);
}

// A pattern that matches nothing is a warning, not a failure: a pattern is a wish, a name is a
// promise.
TEST_F(PackOutcomeTest, APatternThatMatchesNothingIsAWarning) {
  Script("wish.txt", "Include " + Root() + "data/docs\nInclude " + Root() +
                         "gone/*.jpg\nPack\nCopy " + Root() + "store/\n");
  int code = -1;
  const std::string console = RunWithExitCode("wish.txt", code);
  EXPECT_EQ(code, 3) << console;
  EXPECT_NE(console.find("Warning: Include '" + Root() + "gone/*.jpg' matches nothing: the folder '" +
                         Root() + "gone/' does not exist."),
            std::string::npos)
      << console;
  EXPECT_EQ(ReadBytes(Stored("wish.7z")), ReadBytes(Archive("wish.7z")));
}

}  // namespace

namespace {

// Scripts with blanks, non-ASCII letters, a leading "-", or names that look like the program's
// own temporary names are the user's: their archives are packed, copied and uploaded like any
// other. Archives whose names held ".quorvel-<token>.tmp" or ".old" were silently left out of
// the upload, and the run ended as if all had gone up.
TEST_F(PackOutcomeTest, ScriptsWithHostileNamesAreCopiedAndUploaded) {
  ASSERT_TRUE(FtpServer().Running());
  const char* const scripts[] = {"a b.txt",
                                 "\xCE\xA9mega \xC3\xBC.txt",
                                 "-lead.txt",
                                 "x.quorvel-0123abcd.txt",
                                 "y.7z.quorvel-0123abcd.tmp.txt",
                                 "z.quorvel-89abcdef.old.txt"};
  fs::create_directories(Root() + "s p");
  std::string main;
  for (const std::string script : scripts) {
    // Known fault: the Windows build holds names in the system's code page, which has no Omega.
    if (testsupport::OnWindows() && script.find('\xCE') != std::string::npos) continue;
    Script("s p/" + script, "Include " + Root() + "data/docs/a.txt\nPack\nCopy " + Root() +
                                "store/\n");
    main += "Use " + Root() + "s p/" + script + "\n";
  }
  Script("main.txt", main + "Copy ftp://tester:secret@" + FtpServer().Host() + "/srv\n");
  int code = -1;
  const std::string console = RunWithExitCode("main.txt", code);
  EXPECT_EQ(code, 0) << console;
  for (const std::string script : scripts) {
    if (testsupport::OnWindows() && script.find('\xCE') != std::string::npos) continue;
    SCOPED_TRACE(script);
    const std::string name = script.substr(0, script.size() - 4) + ".7z";
    EXPECT_EQ(Listing(Archive(name)), std::set<std::string>{"a.txt"});
    EXPECT_EQ(ReadBytes(Stored(name)), ReadBytes(Archive(name)));
    // Known fault: the Windows build uploads a name outside ASCII under another name; it is
    // noted for the charset work.
    if (testsupport::OnWindows() && name.find('\xC3') != std::string::npos) continue;
    EXPECT_EQ(ReadBytes(Served() + "srv/" + name), ReadBytes(Archive(name)));
  }
}

}  // namespace
