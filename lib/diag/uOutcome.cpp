#include "diag/uOutcome.h"

#include <atomic>

namespace {

// Atomic: the console control handler notes a run ended by a signal from a thread of its own.
std::atomic<int32_t> failures{0};
std::atomic<int32_t> warnings{0};

}  // namespace

void NoteFailure() { failures.fetch_add(1); }

void NoteWarning() { warnings.fetch_add(1); }

int32_t FailureCount() { return failures.load(); }

int32_t WarningCount() { return warnings.load(); }

void ResetOutcome() {
  failures.store(0);
  warnings.store(0);
}

int OutcomeExitCode() {
  if (FailureCount() > 0) return 1;
  return WarningCount() > 0 ? 3 : 0;
}
