// What a run leaves standing: the failures (something that was asked for did not get done) and
// the warnings (done, but worth a look). The backup run notes them where an operation ends, by
// its final result rather than by the level of its messages (an FTP attempt that fails before a
// later one succeeds is a warning, not a failure). The summary line and the exit code of the
// ExitCode parameter are made from them.
#pragma once

#include <cstdint>

void NoteFailure();
void NoteWarning();
int32_t FailureCount();
int32_t WarningCount();
// Forgets what was noted (for tests that run several runs in one process).
void ResetOutcome();
// 1 when anything failed, 3 when only warnings remain, 0 otherwise.
int OutcomeExitCode();
