// What an Include names, with the real archiver: the output folder stays out of a Pack however
// the paths reach it.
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
  if (!FolderLink(Root() + "link/w/data", Root() + "link/link")) {
    GTEST_SKIP() << "no symbolic links here";
  }
  for (const Case& c : cases) {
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

}  // namespace
