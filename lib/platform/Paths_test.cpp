#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedTempDir;
using testsupport::Sep;
using testsupport::WriteBytes;

// A link named with or without a separator at its end is followed to its real folder; names
// that are no link, or a link to nothing, are not.
TEST(LinkTargetPath, FollowsOnlyANamedLinkThatLeadsSomewhere) {
  ScopedTempDir dir;
  fs::create_directories(dir.Path("real/docs"));
  WriteBytes(dir.Path("file.txt"), "x\n");
  std::error_code error;
  fs::create_directory_symlink(dir.Path("real/docs"), dir.Path("docs"), error);
  fs::create_directory_symlink(dir.Path("gone"), dir.Path("dangling"), error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  const std::string real = fs::canonical(dir.Path("real/docs")).string();
  const struct Case {
    std::string path;
    std::string target;
  } cases[] = {
      {dir.Path("docs"), real},
      {dir.Path("docs") + Sep(), real},
      {dir.Path("real/docs"), ""},
      {dir.Path("file.txt"), ""},
      {dir.Path("dangling"), ""},
      {dir.Path("missing"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::LinkTargetPath(c.path), c.target) << c.path;
}

// One folder has one identity however its path is spelled; another folder has another.
TEST(IdentityOf, TellsFoldersApartNotSpellings) {
  ScopedTempDir dir;
  fs::create_directories(dir.Path("data/sub"));
  platform::FileIdentity data, spelled, sub;
  ASSERT_TRUE(platform::IdentityOf(dir.Path("data"), data));
  ASSERT_TRUE(platform::IdentityOf(dir.Path("data/sub/.."), spelled));
  ASSERT_TRUE(platform::IdentityOf(dir.Path("data/sub"), sub));
  EXPECT_EQ(data, spelled);
  EXPECT_FALSE(data == sub);
  std::error_code error;
  fs::create_directory_symlink(dir.Path("data"), dir.Path("link"), error);
  platform::FileIdentity linked;
  if (!error) {
    ASSERT_TRUE(platform::IdentityOf(dir.Path("link"), linked));
    EXPECT_EQ(linked, data);
  }
  EXPECT_FALSE(platform::IdentityOf(dir.Path("missing"), linked));
}

}  // namespace
