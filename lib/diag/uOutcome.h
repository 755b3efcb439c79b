// What a run leaves standing: the failures (something that was asked for did not get done) and
// the warnings (done, but worth a look). The backup run notes them where an operation ends, by
// its final result rather than by the level of its messages (an FTP attempt that fails before a
// later one succeeds is a warning, not a failure). The summary line and the exit code of the
// ExitCode parameter are made from them. Each run holds its own.
#pragma once

#include <atomic>
#include <cstdint>

class TOutcome {
 public:
  // Atomic: the console control handler notes a run ended by a signal from a thread of its own.
  void NoteFailure() { failures_.fetch_add(1); }
  void NoteWarning() { warnings_.fetch_add(1); }
  int32_t FailureCount() const { return failures_.load(); }
  int32_t WarningCount() const { return warnings_.load(); }
  // 1 when anything failed, 3 when only warnings remain, 0 otherwise.
  int ExitCode() const;

 private:
  std::atomic<int32_t> failures_{0};
  std::atomic<int32_t> warnings_{0};
};
