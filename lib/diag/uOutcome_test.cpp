#include "diag/uOutcome.h"

#include <gtest/gtest.h>

TEST(OutcomeTest, ExitCodeTellsTheWorstThatStands) {
  TOutcome outcome;
  EXPECT_EQ(outcome.ExitCode(), 0);
  outcome.NoteWarning();
  outcome.NoteWarning();
  EXPECT_EQ(outcome.ExitCode(), 3);
  outcome.NoteFailure();
  EXPECT_EQ(outcome.ExitCode(), 1);
  EXPECT_EQ(outcome.FailureCount(), 1);
  EXPECT_EQ(outcome.WarningCount(), 2);
  // Each run counts its own.
  EXPECT_EQ(TOutcome().ExitCode(), 0);
}
