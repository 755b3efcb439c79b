// Copies into a caller's temporary name: written in place, never over a name that exists and
// never through a link standing there.
#include "platform/File.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::ScopedTempDir;
using testsupport::WriteBytes;

// The source is backdated by 48 hours so that a kept time differs from the copy's own write time;
// the folder must then hold only the source and the new name, so no temporary name was made beside
// it.
TEST(CopyFileToNew, WritesTheNewNameOnlyAndKeepsTheTime) {
  ScopedTempDir dir;
  WriteBytes(dir.Path("a.7z"), std::string(100000, 'a'));
  const auto time = fs::last_write_time(dir.Path("a.7z")) - std::chrono::hours(48);
  fs::last_write_time(dir.Path("a.7z"), time);
  uint32_t error = 0;
  ASSERT_TRUE(platform::CopyFileToNew(dir.Path("a.7z"), dir.Path("a.7z.part"), error));
  EXPECT_EQ(ReadBytes(dir.Path("a.7z.part")), std::string(100000, 'a'));
  EXPECT_EQ(fs::last_write_time(dir.Path("a.7z.part")), time);
  int names = 0;
  for (const auto& entry : fs::directory_iterator(dir.Folder())) names += entry.exists() ? 1 : 0;
  EXPECT_EQ(names, 2) << "no other name was written on the way";
}

// A plain file at dest must stay unchanged, and a symbolic link at dest must not be written
// through to its target; the link case is skipped on Windows.
TEST(CopyFileToNew, NeverReplacesANameThatExists) {
  ScopedTempDir dir;
  WriteBytes(dir.Path("a.7z"), "new");
  WriteBytes(dir.Path("taken"), "someone's file");
  uint32_t error = 0;
  EXPECT_FALSE(platform::CopyFileToNew(dir.Path("a.7z"), dir.Path("taken"), error));
  EXPECT_EQ(ReadBytes(dir.Path("taken")), "someone's file");
  if (testsupport::OnWindows()) return;  // no symbolic links under Wine 8
  WriteBytes(dir.Path("elsewhere"), "kept");
  fs::create_symlink(dir.Path("elsewhere"), dir.Path("link"));
  EXPECT_FALSE(platform::CopyFileToNew(dir.Path("a.7z"), dir.Path("link"), error));
  EXPECT_EQ(ReadBytes(dir.Path("elsewhere")), "kept");
}

}  // namespace
