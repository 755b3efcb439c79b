#include "diag/uOutcome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A row of the README's table of what counts: its two cells.
struct TReadmeRow {
  std::string What;
  std::string CountsAs;
};

// The rows of the table under the header line "| What happened | Counts as |" in README.md.
std::vector<TReadmeRow> ReadmeCountingTable() {
  std::ifstream readme(std::string(QUORVEL_SOURCE_DIR) + "/README.md");
  std::vector<TReadmeRow> rows;
  std::string line;
  while (std::getline(readme, line) && line != "| What happened | Counts as |") {
  }
  std::getline(readme, line);  // the line under the header
  while (std::getline(readme, line) && line.starts_with("| ") && line.ends_with(" |")) {
    const std::string cells = line.substr(2, line.size() - 4);
    const size_t split = cells.rfind(" | ");
    if (split == std::string::npos) break;
    rows.push_back({cells.substr(0, split), cells.substr(split + 3)});
  }
  return rows;
}

}  // namespace

TEST(OutcomeTest, ExitCodeTellsTheWorstThatStands) {
  TOutcome outcome;
  EXPECT_EQ(outcome.ExitCode(), 0);
  outcome.Note(TRunEvent::UnknownCommand);
  outcome.Note(TRunEvent::ArchiverWarning);
  EXPECT_EQ(outcome.ExitCode(), 3);
  outcome.Note(TRunEvent::CopyToServerFailed);
  EXPECT_EQ(outcome.ExitCode(), 1);
  EXPECT_EQ(outcome.FailureCount(), 1);
  EXPECT_EQ(outcome.WarningCount(), 2);
  // Each run counts its own.
  EXPECT_EQ(TOutcome().ExitCode(), 0);
}

// Every event counts by its row: once, and as the row says.
TEST(OutcomeTest, EachEventCountsAsItsRowSays) {
  for (const TRunEventRow& row : kRunEvents) {
    SCOPED_TRACE(row.Description);
    TOutcome outcome;
    outcome.Note(row.Event);
    const bool failure = row.Weight == TEventWeight::Failure;
    EXPECT_EQ(outcome.FailureCount(), failure ? 1 : 0);
    EXPECT_EQ(outcome.WarningCount(), failure ? 0 : 1);
  }
}

// The README's table of what counts is the program's own, row by row, so the two cannot drift.
TEST(OutcomeTest, TheReadmeTableIsTheProgramsTable) {
  const std::vector<TReadmeRow> rows = ReadmeCountingTable();
  ASSERT_EQ(rows.size(), std::size(kRunEvents));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(rows[i].What, kRunEvents[i].Description);
    EXPECT_EQ(rows[i].CountsAs,
              kRunEvents[i].Weight == TEventWeight::Failure ? "failure" : "warning");
  }
}
