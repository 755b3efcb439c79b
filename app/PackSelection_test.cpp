// What an Include names, with the real archiver: a link named in an Include is packed as the
// folder it points at, the output folder stays out of a Pack however the paths reach it, and
// Includes that would give entries of one name fail their Pack before the archiver runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "BackupRunFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::WriteBytes;

namespace {

class PackSelectionTest : public testsupport::BackupRunTest {
 protected:
  // A symbolic link to a folder; false where the system lets the tests make none.
  static bool FolderLink(const std::string& target, const std::string& link) {
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
  }
  // The names in the newest archive of a backup folder's parent, folders below it sorted.
  std::set<std::string> NewestListing(const std::string& outputFolder, const std::string& name) {
    std::vector<std::string> folders;
    for (const auto& e : fs::directory_iterator(outputFolder)) {
      if (fs::exists(e.path() / name)) folders.push_back((e.path() / name).string());
    }
    std::sort(folders.begin(), folders.end());
    return folders.empty() ? std::set<std::string>{} : Listing(folders.back());
  }
};

// The archiver stores a link named on its command line as the link itself: the backup held an
// 18-byte link and none of the data, and the run reported success.
TEST_F(PackSelectionTest, ALinkNamedInAnIncludeIsPackedAsItsFolder) {
  if (!FolderLink(Root() + "data/docs", Root() + "Docs") ||
      !FolderLink(Root() + "data/cache", Root() + "data/docs/cached")) {
    GTEST_SKIP() << "no symbolic links here";
  }
  const std::set<std::string> docs = {"docs", "docs/a.txt", "docs/b.doc", "docs/draft.tmp",
                                      "docs/cached"};  // a link below stays a link
  const struct Case {
    std::string script;
    std::string include;
  } cases[] = {
      {"absolute", Root() + "Docs"},
      {"relative", "Docs"},
      {"separator", "Docs/"},
  };
  std::string main;
  for (const Case& c : cases) {
    main += "Use " + c.script + ".txt\n";
    Script(c.script + ".txt", "Include " + c.include + "\nPack\n");
  }
  Script("main.txt", main);
  const std::string console = RunScript("main.txt");
  EXPECT_EQ(console, "");
  for (const Case& c : cases) {
    EXPECT_EQ(Listing(Archive(c.script + ".7z")), docs) << c.include;
  }
  const std::string real = fs::canonical(Root() + "data/docs").string();
  EXPECT_NE(LogText().find("Include 'Docs' is a link to '" + real + "', which is packed."),
            std::string::npos);
  // A link to a name that the archiver's command line cannot hold refuses its Pack (Windows
  // names hold no double quote).
  if (testsupport::OnWindows()) return;
  fs::create_directories(Root() + "data/q\"x");
  ASSERT_TRUE(FolderLink(Root() + "data/q\"x", Root() + "Quoted"));
  Script("quoted.txt", "Include Quoted\nPack\n");
  Script("main2.txt", "Use quoted.txt\n");
  const std::string refused = RunScript("main2.txt");
  EXPECT_NE(refused.find("quoted.7z' is not packed: Include 'Quoted' is a link to '" +
                         fs::canonical(Root() + "data/q\"x").string() +
                         "', whose name holds a double quote."),
            std::string::npos)
      << refused;
  EXPECT_FALSE(fs::exists(Archive("quoted.7z")));
}

// However the output folder is reached (".", "..", a link, the work folder itself), the second
// run must not pack the first run's archive into its own.
TEST_F(PackSelectionTest, EarlierBackupsStayOutHoweverThePathsAreSpelled) {
  const struct Case {
    std::string name;
    std::string include;  // in the work folder <name>/w/
    std::string output;   // below <name>/
  } cases[] = {
      {"dot", "Include .", "w/backup/"},
      {"dotted", "Include data/.", "w/data/backup/"},
      {"parent", "Include data/sub/..", "w/data/backup/"},
      {"link", "Include data", "link/backup/"},  // link/ is w/data/
      {"work", "Include .", "w/"},
      {"none", "", "w/"},
  };
  for (const Case& c : cases) {
    const std::string w = Root() + c.name + "/w/";
    fs::create_directories(w + "data/sub");
    WriteBytes(w + "data/payload.txt", "payload\n");
    Script(c.name + "/w/main.txt", "Use pack.txt\n");
    Script(c.name + "/w/pack.txt", c.include + "\nPack\n");
  }
  const bool linked = FolderLink(Root() + "link/w/data", Root() + "link/link");
  for (const Case& c : cases) {
    if (c.name == "link" && !linked) continue;  // no symbolic links here
    const std::string output = Root() + c.name + "/" + c.output;
    for (int run = 0; run < 2; ++run) {
      Run("-Output=" + output + " -Input=" + Root() + c.name + "/w/main.txt");
    }
    const std::set<std::string> names = NewestListing(output, "pack.7z");
    EXPECT_FALSE(names.empty()) << c.name;
    for (const std::string& name : names) {
      EXPECT_FALSE(name.ends_with(".7z")) << c.name << ": " << name;
    }
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.ends_with("payload.txt"); }),
              1)
        << c.name;
  }
}

// The archiver refuses a whole Pack whose entries would share a name ("Duplicate filename"):
// the Pack says which two Includes collide, and runs no archiver.
TEST_F(PackSelectionTest, IncludesOfOneEntryNameFailThePack) {
  fs::create_directories(Root() + "a/data");
  fs::create_directories(Root() + "b/data");
  WriteBytes(Root() + "a/data/x.txt", "a\n");
  WriteBytes(Root() + "b/data/x.txt", "b\n");
  const struct Case {
    std::string script;
    std::string first;
    std::string second;
    std::string entry;
  } cases[] = {
      {"twice", Root() + "data/docs", Root() + "data/docs", "docs"},
      {"apart", Root() + "a/data", Root() + "b/data", "data"},
      {"spelled", Root() + "a/data", "a/./data", "data"},
      {"inside", Root() + "data/.", Root() + "data/docs/../docs", "docs"},
  };
  std::string main;
  for (const Case& c : cases) {
    main += "Use " + c.script + ".txt\n";
    Script(c.script + ".txt", "Include " + Root() + "a/data/x.txt\nInclude " + c.first +
                                  "\nInclude " + c.second + "\nPack\n");
  }
  Script("main.txt", main);
  const std::string console = RunScript("main.txt");
  const std::string folder = LoggedBackupFolder();
  EXPECT_FALSE(fs::exists(folder));  // nothing was packed into it
  for (const Case& c : cases) {
    EXPECT_NE(console.find("Warning: Archive '" + folder + c.script + ".7z" +
                           "' is not packed: Include '" + c.first + "' and Include '" + c.second +
                           "' would both put '" + c.entry +
                           "' into it, and the archiver refuses entries of one name."),
              std::string::npos)
        << console;
  }
  EXPECT_EQ(console.find("exit code"), std::string::npos) << console;
  EXPECT_NE(console.find("Error: Finished with 4 failures and 0 warnings"), std::string::npos)
      << console;
}

}  // namespace
