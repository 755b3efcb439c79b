// A target that stores whole and verified by itself (as an object store with a checksummed PUT
// will) takes the new copy under its real name directly: no temporary or aside name is ever
// written there, the journal still holds the names before the first byte, and a store that
// fails leaves the old copy. No such target exists yet, so a small one over a local folder
// stands in for it: its store writes beside the served folder and moves the whole file in.
#include "net/uReplace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FtpTestFixture.h"
#include "TestSupport.h"
#include "files/uJournal.h"
#include "files/uTransferNames.h"
#include "net/uSync.h"

namespace {

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::LineLogger;
using testsupport::Pattern;
using testsupport::ReadBytes;
using testsupport::ScopedTempDir;
using testsupport::WriteBytes;

class FolderTarget : public TTarget {
 public:
  FolderTarget(const std::string& root, const std::string& staging, bool atomic)
      : root_(root), staging_(staging), atomic_(atomic) {}

  std::function<void(const std::string&)> beforeStore;  // sees the journal as the store starts
  bool failStore = false;    // the store breaks off after half the bytes
  int64_t sizeOffset = 0;    // added to every size the target reports
  std::vector<std::string> written;  // every name a step made: stored, renamed to
  std::vector<std::string> deleted;

  std::string Identity() const override { return "folder-test"; }
  void Open() override {}
  void Close() override {}
  void Interrupt() override {}
  TTargetCapabilities Capabilities() const override {
    TTargetCapabilities caps;
    caps.AtomicVerifiedStore = atomic_;
    return caps;
  }
  void EnterFolder(const std::string& folder) override {
    current_ = fs::path(root_) / folder;
    fs::create_directories(current_);
  }
  std::vector<TTargetItem> List() override {
    std::vector<TTargetItem> items;
    for (const auto& entry : fs::directory_iterator(current_)) {
      if (auto item = Stat(entry.path().filename().string(), false)) items.push_back(*item);
    }
    return items;
  }
  std::optional<TTargetItem> Stat(const std::string& name, bool) override {
    if (!fs::is_regular_file(current_ / name)) return std::nullopt;
    TTargetItem item;
    item.Name = name;
    item.Size = static_cast<int64_t>(fs::file_size(current_ / name)) + sizeOffset;
    return item;
  }
  void Store(const std::string& localFile, const std::string& name,
             const TStoreProgress&) override {
    if (beforeStore) beforeStore(name);
    written.push_back(name);
    const std::string bytes = ReadBytes(localFile);
    const fs::path part = fs::path(staging_) / "part";
    WriteBytes(part, failStore ? bytes.substr(0, bytes.size() / 2) : bytes);
    if (failStore) throw ETargetError(TTargetErrorKind::Again, "The connection broke off.");
    fs::rename(part, current_ / name);
  }
  void Rename(const std::string& from, const std::string& to) override {
    written.push_back(to);
    fs::rename(current_ / from, current_ / to);
  }
  void Delete(const std::string& name) override {
    deleted.push_back(name);
    fs::remove(current_ / name);
  }
  void MakeFolder(const std::string& name) override { fs::create_directory(current_ / name); }
  bool SetTime(const std::string&, platform::TDateTime) override { return false; }
  std::string Checksum(const std::string&, platform::DigestKind, int64_t) override { return {}; }
  void SetScratchName(const std::string&, std::function<bool()>) override {}
  bool ScratchLeft() const override { return false; }

 private:
  std::string root_;
  std::string staging_;
  bool atomic_;
  fs::path current_;
};

class AtomicStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(journal_.Start(error)) << error;
    WriteBytes(served_.Path("a.7z"), "last week's archive");
    WriteBytes(local_.Path("a.7z"), Pattern(3000, 3));
  }

  // One Copy of the local folder into the target's root.
  void Upload(FolderTarget& target, LineLogger& log) {
    TSyncFTPReport report;
    TUploadJob job(target, journal_, &log, report, TSyncPolicy());
    UploadTree(job, local_.Folder(), "", false);
  }

  bool TransferNameOnDisk() const {
    for (const auto& entry : fs::directory_iterator(served_.Folder())) {
      if (entry.path().filename().string().find(".quorvel-") != std::string::npos) return true;
    }
    return false;
  }

  ScopedTempDir served_;
  ScopedTempDir staging_;
  ScopedTempDir local_;
  ScopedTempDir journalFolder_;
  TTransferJournal journal_{journalFolder_.Folder()};
};

// The store goes to the real name, nothing else is written or renamed, and the journal holds the
// name before the first byte and lets it go after. A target that is not atomic, through the same
// steps, writes a temporary name: the check above is not empty.
TEST_F(AtomicStoreTest, StoresUnderTheRealNameJournalledFirst) {
  for (const bool atomic : {true, false}) {
    SCOPED_TRACE(atomic ? "atomic" : "not atomic");
    WriteBytes(served_.Path("a.7z"), "last week's archive");
    FolderTarget target(served_.Folder(), staging_.Folder(), atomic);
    bool journalled = false;
    target.beforeStore = [&](const std::string&) {
      journalled = CountOf(ReadBytes(journal_.FileName()),
                           journal_.Token() + "\tfolder-test\t\ta.7z\n") == 1;
    };
    LineLogger log;
    ASSERT_NO_THROW(Upload(target, log)) << log.Text();
    EXPECT_EQ(ReadBytes(served_.Path("a.7z")), Pattern(3000, 3));
    EXPECT_TRUE(journalled) << ReadBytes(journal_.FileName());
    EXPECT_EQ(CountOf(ReadBytes(journal_.FileName()), journal_.Token()), 0);
    EXPECT_FALSE(TransferNameOnDisk());
    EXPECT_TRUE(target.deleted.empty());
    if (atomic) {
      EXPECT_EQ(target.written, std::vector<std::string>{"a.7z"});
    } else {
      ASSERT_EQ(target.written.size(), 2u);
      TTransferName parsed;
      EXPECT_TRUE(ParseTransferName(target.written[0], parsed)) << target.written[0];
      EXPECT_EQ(parsed.Token, journal_.Token());
      EXPECT_EQ(parsed.Real, "a.7z");
    }
  }
}

// A store that breaks off, and one the target reports with the wrong size: the Copy fails, the
// sync deletes nothing (on an atomic target the name it stored under is the real one) and no
// temporary name appears. The broken-off store leaves the old copy.
TEST_F(AtomicStoreTest, AFailedStoreNeverCostsTheOldCopy) {
  for (const bool broken : {true, false}) {
    SCOPED_TRACE(broken ? "broken off" : "wrong size");
    WriteBytes(served_.Path("a.7z"), "last week's archive");
    FolderTarget target(served_.Folder(), staging_.Folder(), true);
    target.failStore = broken;
    target.sizeOffset = broken ? 0 : 1;
    LineLogger log;
    EXPECT_THROW(Upload(target, log), ETargetError);
    if (broken) {
      EXPECT_EQ(ReadBytes(served_.Path("a.7z")), "last week's archive");
    }
    EXPECT_TRUE(fs::exists(served_.Path("a.7z")));
    EXPECT_TRUE(target.deleted.empty());
    EXPECT_FALSE(TransferNameOnDisk());
  }
}

}  // namespace
