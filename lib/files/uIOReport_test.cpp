/*
 * Tests that the file layer hands each failure to the installed report as a value, that an open
 * file asks the report and retries as often as it is told to, and that with no report installed
 * nothing is asked or printed. The fixture installs a recording report for each test and
 * reinstalls the previous one in TearDown, so no test leaves its report in place for the next.
 */
#include "files/uIOReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "files/uFile.h"
#include "files/uFiles.h"

namespace {

// Records what the file layer reports, and answers the Retry question from a list.
class RecordingReport final : public TIOReport {
 public:
  void Failed(const TIOError& error) override { failed.push_back(error); }
  bool AskRetry(const TIOError& error) override {
    asked.push_back(error);
    // Post-decrement: with retries = 2 the answers are true, true, then false, so a caller that
    // retries on true asks three times in all.
    return retries-- > 0;
  }
  void Warning(const std::string& text, const TArrayOfString& args) override {
    warnings.push_back(text + (args.empty() ? "" : " " + args[0]));
  }
  bool Tracing() override { return true; }
  void Trace(const std::string& text) override { traces.push_back(text); }

  std::vector<TIOError> failed, asked;
  std::vector<std::string> warnings, traces;
  int retries = 0;
};

// Installs a recording report for one test and puts the one before it back.
class IOReportTest : public testing::Test {
 protected:
  void SetUp() override {
    // IOReport() returns the silent default when nothing is installed, so saved_ is never null and
    // TearDown reinstalls whatever was there.
    saved_ = &IOReport();
    SetIOReport(&report_);
  }
  void TearDown() override { SetIOReport(saved_); }

  RecordingReport report_;
  testsupport::ScopedTempDir dir_;

 private:
  TIOReport* saved_ = nullptr;
};

TEST_F(IOReportTest, FailuresComeBackAsValues) {
  const std::string missing = dir_.Folder() + "missing.txt";
  const std::string target = dir_.Folder() + "no-folder" + testsupport::Sep() + "x.txt";
  EXPECT_FALSE(FileDelete(missing));
  EXPECT_FALSE(FileCopy(missing, target, false));
  EXPECT_FALSE(FileRename(missing, target));
  EXPECT_EQ(FileSizeByName(missing), -1);
  // One failure per call, in the order of the calls; FileSizeByName reports its failure as Access.
  ASSERT_EQ(report_.failed.size(), 4u);
  const TIOOperation operations[] = {TIOOperation::Delete, TIOOperation::Copy,
                                     TIOOperation::Rename, TIOOperation::Access};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NE(report_.failed[i].Code, 0u) << i;
    EXPECT_EQ(report_.failed[i].Name, missing) << i;
    EXPECT_EQ(report_.failed[i].Operation, operations[i]) << i;
  }
  EXPECT_EQ(report_.failed[1].Destination, target);
  EXPECT_TRUE(report_.asked.empty());  // whole-file operations never ask
  EXPECT_FALSE(report_.traces.empty());
}

TEST_F(IOReportTest, AFileAsksTheReportAndRetriesAsAnswered) {
  const std::string missing = dir_.Folder() + "missing.txt";
  report_.retries = 2;
  TFile file;
  EXPECT_FALSE(file.Open(missing, fmReadOnly, 0));
  // Two Retry answers, then Ignore: asked three times about the same file.
  ASSERT_EQ(report_.asked.size(), 3u);
  for (const TIOError& error : report_.asked) EXPECT_EQ(error.Name, missing);
  // The file keeps the code of the last question it asked, that is, the failure it finally gave up
  // on.
  EXPECT_EQ(file.LastError(), report_.asked.back().Code);

  report_.asked.clear();
  TFile quiet;
  // With AskOnError off, the open fails without asking but still records its error code.
  quiet.AskOnError = false;
  EXPECT_FALSE(quiet.Open(missing, fmReadOnly, 0));
  EXPECT_TRUE(report_.asked.empty());
  EXPECT_NE(quiet.LastError(), 0u);
}

TEST(IOReport, WithoutAReportNothingIsAskedOrShown) {
  TIOReport* saved = &IOReport();
  // With no report, the file open and the whole-file delete must still fail cleanly without
  // printing anything to standard output.
  SetIOReport(nullptr);
  testing::internal::CaptureStdout();
  TFile file;
  EXPECT_FALSE(file.Open("/nonexistent-quorvel-folder/x.txt", fmReadOnly, 0));
  EXPECT_FALSE(FileDelete("/nonexistent-quorvel-folder/x.txt"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  SetIOReport(saved);
}

}  // namespace
