#include "diag/uOutcome.h"

int TOutcome::ExitCode() const {
  if (FailureCount() > 0) return 1;
  return WarningCount() > 0 ? 3 : 0;
}
