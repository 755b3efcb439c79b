#include "files/uSafeCopy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::ScopedTempDir;
using testsupport::WriteBytes;

// A copy replaces the old one only whole, through a journalled temporary name; a journalled
// leftover of an ended run goes, a user's look-alike stays.
TEST(SafeCopy, ReplacesThroughAJournalledTemporaryName) {
  ScopedTempDir data, target;
  WriteBytes(data.Path("s.7z"), "new archive");
  WriteBytes(target.Path("s.7z"), "old archive");
  WriteBytes(target.Path("s.7z.quorvel-89abcdef.tmp"), "left by a killed run");
  WriteBytes(target.Path("s.7z.quorvel-0123abcd.tmp"), "the user's own");
  WriteBytes(data.Path("Transfers.journal"),
             "89abcdef\tfolder\t" + target.Folder() + "\ts.7z\n");
  TTransferJournal journal(data.Folder());
  std::string error;
  ASSERT_TRUE(journal.Start(error)) << error;
  ASSERT_TRUE(CopyFileReplacing(data.Path("s.7z"), target.Path("s.7z"), journal, error)) << error;
  EXPECT_EQ(ReadBytes(target.Path("s.7z")), "new archive");
  EXPECT_FALSE(fs::exists(target.Path("s.7z.quorvel-89abcdef.tmp")));
  EXPECT_EQ(ReadBytes(target.Path("s.7z.quorvel-0123abcd.tmp")), "the user's own");
  EXPECT_EQ(ReadBytes(data.Path("Transfers.journal")), "");
  // A source that cannot be read leaves the old copy and nothing beside it.
  EXPECT_FALSE(CopyFileReplacing(data.Path("absent.7z"), target.Path("s.7z"), journal, error));
  EXPECT_NE(error.find("absent.7z"), std::string::npos) << error;
  EXPECT_EQ(ReadBytes(target.Path("s.7z")), "new archive");
  int names = 0;
  for (const auto& entry : fs::directory_iterator(target.Folder())) {
    names += entry.path().filename().string().find(journal.Token()) != std::string::npos;
  }
  EXPECT_EQ(names, 0);
}

}  // namespace
