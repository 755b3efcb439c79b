#include "diag/uOutcome.h"

#include <gtest/gtest.h>

TEST(OutcomeTest, ExitCodeTellsTheWorstThatStands) {
  ResetOutcome();
  EXPECT_EQ(OutcomeExitCode(), 0);
  NoteWarning();
  NoteWarning();
  EXPECT_EQ(OutcomeExitCode(), 3);
  NoteFailure();
  EXPECT_EQ(OutcomeExitCode(), 1);
  EXPECT_EQ(FailureCount(), 1);
  EXPECT_EQ(WarningCount(), 2);
  ResetOutcome();
  EXPECT_EQ(OutcomeExitCode(), 0);
}
