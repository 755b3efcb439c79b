#include "diag/uOutcome.h"

#include <iterator>

namespace {

// The table is indexed by the event: its rows stand in the order of the enumeration, one each.
constexpr bool RowsInEventOrder() {
  for (size_t i = 0; i < std::size(kRunEvents); ++i) {
    if (static_cast<size_t>(kRunEvents[i].Event) != i) return false;
  }
  return true;
}
static_assert(RowsInEventOrder(), "kRunEvents: one row per event, in the enumeration's order");
static_assert(std::size(kRunEvents) == static_cast<size_t>(TRunEvent::RunEndedBySignal) + 1,
              "kRunEvents: every event has its row");

}  // namespace

void TOutcome::Note(TRunEvent event) {
  (RunEventRow(event).Weight == TEventWeight::Failure ? failures_ : warnings_).fetch_add(1);
}

int TOutcome::ExitCode() const {
  if (FailureCount() > 0) return 1;
  return WarningCount() > 0 ? 3 : 0;
}
