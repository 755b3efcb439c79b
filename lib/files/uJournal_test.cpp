#include "files/uJournal.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

using testsupport::ScopedTempDir;

// Runs at once append under the lock: no line of either is lost.
TEST(TransferJournal, RunsAtOnceAppendWithoutLoss) {
  ScopedTempDir folder;
  TTransferJournal first(folder.Folder()), second(folder.Folder());
  std::string error;
  ASSERT_TRUE(first.Start(error)) << error;
  ASSERT_TRUE(second.Start(error)) << error;
  EXPECT_NE(first.Token(), second.Token());
  const auto append = [](TTransferJournal& journal) {
    for (int i = 0; i < 40; ++i) {
      std::string ignored;
      EXPECT_TRUE(journal.Add({journal.Token(), "ftp://u@h", "d/", {"n" + std::to_string(i)}},
                              ignored))
          << ignored;
    }
  };
  std::thread a(append, std::ref(first)), b(append, std::ref(second));
  a.join();
  b.join();
  const std::vector<TJournalEntry> entries = first.Entries("ftp://u@h", "d/");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Names.size(), 40u);
  EXPECT_EQ(entries[1].Names.size(), 40u);
  EXPECT_TRUE(first.Entries("ftp://u@h", "other/").empty());
  ASSERT_TRUE(first.Remove(first.Token(), "ftp://u@h", "d/", error)) << error;
  const std::vector<TJournalEntry> left = second.Entries("ftp://u@h", "d/");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Token, second.Token());
}

// A run lives while it holds its lock; once it has ended, its token is free to be cleaned up.
TEST(TransferJournal, ARunLivesWhileItHoldsItsLock) {
  ScopedTempDir folder;
  TTransferJournal observer(folder.Folder());
  std::string token;
  {
    TTransferJournal run(folder.Folder());
    std::string error;
    ASSERT_TRUE(run.Start(error)) << error;
    token = run.Token();
    EXPECT_TRUE(IsJournalToken(token));
    EXPECT_TRUE(observer.RunAlive(token));
  }
  EXPECT_FALSE(observer.RunAlive(token));
  EXPECT_FALSE(observer.RunAlive("0123abcd"));
  EXPECT_FALSE(observer.RunAlive("../x"));
}

// What cannot be one line of the journal is refused, not written.
TEST(TransferJournal, NamesThatWouldBreakALineAreRefused) {
  ScopedTempDir folder;
  TTransferJournal journal(folder.Folder());
  std::string error;
  ASSERT_TRUE(journal.Start(error)) << error;
  EXPECT_FALSE(journal.Add({journal.Token(), "ftp://u@h", "", {"a\nb"}}, error));
  EXPECT_FALSE(journal.Add({journal.Token(), "ftp://u@h", "", {"a\tb"}}, error));
  EXPECT_TRUE(journal.Entries("ftp://u@h", "").empty());
}

}  // namespace
