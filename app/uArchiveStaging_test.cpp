/*
 * Checks staging against a temporary backup folder and journal folder. One test writes journal
 * lines by hand, holds a run lock for one token and checks which leftovers RemovePackLeftovers
 * removes. The other checks that the archive changes only through Commit, and that Commit and
 * Discard both clear the temporary files and the journal line.
 */
#include "uArchiveStaging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

class ArchiveStagingTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Backup());
    // The journal folder and its Runs subfolder must exist before the journal or a run lock is
    // made in them.
    fs::create_directories(JournalFolder() + "Runs");
  }
  std::string Backup() const { return dir_.Folder() + "backup" + testsupport::Sep(); }
  std::string JournalFolder() const { return dir_.Folder() + "journal" + testsupport::Sep(); }
  std::string JournalText() const { return ReadBytes(JournalFolder() + "Transfers.journal"); }
  void Journal(const std::string& token, const std::string& folder, const std::string& name) {
    const std::string file = JournalFolder() + "Transfers.journal";
    // Appends one line in the journal's form: token, target "pack", folder and archive name,
    // separated by tabs.
    WriteBytes(file, ReadBytes(file) + token + "\tpack\t" + folder + "\t" + name + "\n");
  }

 private:
  testsupport::ScopedTempDir dir_;
};

// Only what the journal proves a dead run's goes: a look-alike of the user's and a running
// run's temporary archive stay.
TEST_F(ArchiveStagingTest, LeftoversGoOnlyWhenTheJournalProvesThemADeadRunsOwn) {
  const std::string dead = Backup() + "x.7z.quorvel-0123abcd.tmp";
  WriteBytes(dead, "part");
  // "<temporary>.tmp" is the archiver's own temporary file, so it goes together with the dead
  // run's archive.
  WriteBytes(dead + ".tmp", "the archiver's part");
  // No journal line names this token, so the file stays however much it looks like a temporary
  // archive.
  WriteBytes(Backup() + "y.7z.quorvel-89abcdef.tmp", "the user's own");
  WriteBytes(Backup() + "z.7z.quorvel-fedcba98.tmp", "a running run's");
  // ".bak" is not a number after ".tmp", so this name is no archiver temporary.
  WriteBytes(Backup() + "x.7z.quorvel-0123abcd.tmp.bak", "the user's own");
  Journal("0123abcd", Backup(), "x.7z");
  // The folder never exists, so RemoveStaged reports nothing left and this line is cleared
  // together with the first one.
  Journal("0123abcd", Backup() + "gone" + testsupport::Sep(), "q.7z");  // a folder deleted since
  Journal("fedcba98", Backup(), "z.7z");
  // While this lock is held, token fedcba98 belongs to a live run: its file and journal line must
  // stay.
  const testsupport::HeldRunLock running(JournalFolder(), "fedcba98");
  ASSERT_TRUE(running.Held());
  TTransferJournal journal(JournalFolder());
  std::string reason;
  ASSERT_TRUE(journal.Start(reason)) << reason;
  RemovePackLeftovers(journal);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(dead + ".tmp"));
  EXPECT_TRUE(fs::exists(Backup() + "y.7z.quorvel-89abcdef.tmp"));
  EXPECT_TRUE(fs::exists(Backup() + "z.7z.quorvel-fedcba98.tmp"));
  EXPECT_TRUE(fs::exists(Backup() + "x.7z.quorvel-0123abcd.tmp.bak"));
  EXPECT_EQ(JournalText().find("0123abcd"), std::string::npos) << JournalText();
  EXPECT_NE(JournalText().find("fedcba98\tpack\t"), std::string::npos);
}

// The archiver updates a copy of the archive; the archive changes only by the commit.
TEST_F(ArchiveStagingTest, TheArchiveChangesOnlyByTheCommit) {
  const std::string archive = Backup() + "x.7z";
  WriteBytes(archive, "first Pack");
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    TArchiveStaging staging(archive, JournalFolder());
    std::string reason;
    ASSERT_TRUE(staging.Begin(reason)) << reason;
    // An existing archive is copied to the temporary name, so the archiver starts from the first
    // Pack's contents.
    EXPECT_EQ(ReadBytes(staging.TemporaryName()), "first Pack");
    EXPECT_NE(JournalText().find("\tpack\t" + Backup() + "\tx.7z"), std::string::npos);
    WriteBytes(staging.TemporaryName(), "second Pack");
    WriteBytes(staging.TemporaryName() + ".tmp", "the archiver's part");
    EXPECT_EQ(ReadBytes(archive), "first Pack");
    if (commit) {
      ASSERT_TRUE(staging.Commit(reason)) << reason;
    } else {
      staging.Discard();
    }
    EXPECT_EQ(ReadBytes(archive), commit ? "second Pack" : "first Pack");
    EXPECT_FALSE(fs::exists(staging.TemporaryName()));
    EXPECT_FALSE(fs::exists(staging.TemporaryName() + ".tmp"));
    // The journal line goes in both branches, whether the staging was committed or discarded.
    EXPECT_EQ(JournalText().find("\tpack\t"), std::string::npos);
  }
}

}  // namespace
