// Removing a folder only when it is empty: a folder with any entry (a hidden one, an empty folder)
// stays, and so does a link standing for a folder, whose target is left alone.
#include "platform/Dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ScopedTempDir;
using testsupport::Sep;
using testsupport::WriteBytes;

TEST(RemoveEmptyFolder, RemovesAnEmptyFolderAndNothingElse) {
  ScopedTempDir dir;
  fs::create_directories(dir.Path("empty"));
  fs::create_directories(dir.Path("spelled"));
  fs::create_directories(dir.Path("nested/inner"));
  fs::create_directories(dir.Path("target"));
  fs::create_directories(dir.Path("hidden"));
  fs::create_directories(dir.Path("full"));
  WriteBytes(dir.Path("hidden/.keep"), "");
  WriteBytes(dir.Path("full/a.7z"), "archive");
  std::error_code linkError;
  fs::create_directory_symlink(dir.Path("target"), dir.Path("link"), linkError);
  const struct Case {
    std::string path;
    bool removed;
  } cases[] = {
      {dir.Path("empty"), true},
      {dir.Path("spelled") + Sep(), true},
      {dir.Path("hidden"), false},
      {dir.Path("full"), false},
      {dir.Path("nested"), false},
      {dir.Path("missing"), false},
      {dir.Path("full/a.7z"), false},
      {dir.Path("link"), false},
  };
  for (const Case& c : cases) {
    if (c.path == dir.Path("link") && linkError) continue;  // no symbolic links here
    const bool existed = fs::exists(fs::symlink_status(c.path));
    uint32_t error = 0;
    EXPECT_EQ(platform::RemoveEmptyFolder(c.path, error), c.removed) << c.path;
    EXPECT_EQ(fs::exists(fs::symlink_status(c.path)), existed && !c.removed) << c.path;
    EXPECT_EQ(error != 0, !c.removed) << c.path;
  }
  EXPECT_TRUE(fs::exists(dir.Path("hidden/.keep")));
  EXPECT_TRUE(fs::exists(dir.Path("full/a.7z")));
  EXPECT_TRUE(fs::exists(dir.Path("nested/inner")));
  EXPECT_TRUE(fs::exists(dir.Path("target")));
}

}  // namespace
