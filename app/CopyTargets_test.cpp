// What a Copy line names: a server by an ftp:// or ftps:// address, nothing it can use by any
// other address, and otherwise a folder, which a name without a final separator may be too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BackupRunFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::ReadBytes;

namespace {

using CopyTargetsTest = testsupport::BackupRunTest;

// Only ftp:// and ftps:// (in any case) are servers; another scheme is a failure of the Copy,
// never a folder named after the scheme, and a folder that merely begins with "ftp" is one.
TEST_F(CopyTargetsTest, OnlyFtpAddressesAreServers) {
  ASSERT_TRUE(FtpServer().Running());
  const std::string secret = "Zt8pWq3";
  fs::create_directories(Bin() + "ftpdir");
  struct Case {
    std::string target;
    int code;
    std::string console;  // what the console shows
    std::string copy;     // the copy made, or empty
  } cases[] = {
      {"ftpdir/", 0, "", Bin() + "ftpdir/c.7z"},
      {"Ftp://tester:secret@" + FtpServer().Host() + "/srv", 0, "", Served() + "srv/c.7z"},
      {"sfpt://user:" + secret + "@127.0.0.1/x/", 1,
       "Error: Copy to sfpt://user:*****@127.0.0.1/x/ failed: not a target Quorvel can copy to.\n",
       ""},
      {"https://example.org/x/", 1,
       "Error: Copy to https://example.org/x/ failed: not a target Quorvel can copy to.\n", ""},
      {"S3://backups/x/", 1, "Error: Copy to S3://backups/x/ failed: not a target", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    fs::remove_all(Root() + "config");
    fs::remove_all(Root() + "out");
    Script("c.txt", "Include " + Root() + "data/top.txt\nPack\nCopy " + c.target + "\n");
    int code = -1;
    const std::string console =
        RunInBin("-Log=Debug -ExitCode -Output=" + Out() + " -Input=" + Root() + "c.txt", code);
    EXPECT_EQ(code, c.code) << console;
    if (c.console.empty()) {
      EXPECT_EQ(console, "");
    } else {
      EXPECT_NE(console.find(c.console), std::string::npos) << console;
    }
    if (!c.copy.empty()) {
      EXPECT_EQ(ReadBytes(c.copy), ReadBytes(Archive("c.7z")));
    }
    EXPECT_EQ(CountOf(console + LogText(), secret), 0);
    // No folder named after a scheme (read as names: "x:" is no Windows path to ask about).
    for (const std::string& folder : {Root(), Bin()}) {
      for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_EQ(e.path().filename().string().find(':'), std::string::npos) << e.path();
      }
    }
  }
}

// A folder named in a Copy path (not at its start) is a folder, whose name is shown masked.
TEST_F(CopyTargetsTest, AFolderNamedLikeAnAddressIsShownMasked) {
  if (testsupport::OnWindows()) GTEST_SKIP() << "\":\" is no character of a Windows file name";
  const std::string secret = "Zt8pWq3";
  fs::create_directories(Root() + "st:/user:" + secret + "@h");
  Script("c.txt", "Include " + Root() + "data/top.txt\nPack\nCopy " + Root() + "st://user:" +
                      secret + "@h/\n");
  EXPECT_EQ(RunScript("c.txt"), "");
  EXPECT_TRUE(fs::exists(Root() + "st:/user:" + secret + "@h/c.7z"));
  const std::string log = LogText();
  EXPECT_NE(log.find("st://user:*****@h/c.7z"), std::string::npos) << log;
  EXPECT_EQ(CountOf(log, secret), 0) << log;
}

// A Copy target without a final separator that names an existing folder gets the archive
// inside, with a warning; any other name without one still begins the copy's file name.
TEST_F(CopyTargetsTest, AnExistingFolderWithoutSeparatorGetsTheArchiveInside) {
  fs::create_directories(Root() + "safe");
  fs::create_directories(Root() + "store");
  Script("c.txt", "Include " + Root() + "data/top.txt\nPack\nCopy " + Root() + "safe\nCopy " +
                      Root() + "store/prefix-\nCopy " + Root() + "loose\n");
  int code = -1;
  const std::string console =
      RunInBin("-ExitCode -Output=" + Out() + " -Input=" + Root() + "c.txt", code);
  EXPECT_EQ(code, 3) << console;
  EXPECT_EQ(console.substr(0, console.find("Warning: Finished")),
            "Warning: Copy target '" + Root() +
                "safe' is a folder without a final separator: the archive is copied into it.\n");
  const std::string archive = ReadBytes(Archive("c.7z"));
  EXPECT_EQ(ReadBytes(Root() + "safe/c.7z"), archive);
  EXPECT_FALSE(fs::exists(Root() + "safec.7z"));
  EXPECT_EQ(ReadBytes(Root() + "store/prefix-c.7z"), archive);
  EXPECT_EQ(ReadBytes(Root() + "loosec.7z"), archive);
}

}  // namespace
