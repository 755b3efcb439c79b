// What a run leaves standing: the failures (something that was asked for did not get done) and
// the warnings (done, but worth a look). The backup run notes them where an operation ends, by
// its final result rather than by the level of its messages (an FTP attempt that fails before a
// later one succeeds is a warning, not a failure). Whether an event is a failure or a warning is
// decided in one table, kRunEvents, which the README's exit-code table repeats row by row (S4).
// The summary line and the exit code of the ExitCode parameter are made from the counts. Each
// run holds its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Everything a run counts.
enum class TRunEvent : uint8_t {
  ParameterLossy,
  ParameterUnknown,
  OutputIsAddress,
  NoOutputFolder,
  BackupFolderNotMade,
  ScriptIsAddress,
  ScriptNotRead,
  ScriptEndedByError,
  ScriptsTooDeep,
  ScriptRepeated,
  UnknownCommand,
  LineUnreadable,
  PasswordUnusable,
  PasswordDoubtful,
  ArgumentWithQuote,
  ArchiveNameShared,
  PackRefused,
  IncludeMissing,
  WildcardMatchesNothing,
  ArchiverNotRun,
  ArchiverWarning,
  ArchiverFailed,
  PackInterrupted,
  ArchiveNotStored,
  ArchiveHoldsNoFile,
  EmptyArchiveStays,
  CopyTargetUnknown,
  CopyOfFailedPack,
  CopyOfMissingArchive,
  CopyIntoFolderWithoutSeparator,
  CopyToFolderFailed,
  CopyToServerFailed,
  CopyRetried,
  UploadLeftNames,
  TimeProbeLeft,
  SettingsNotRead,
  LogInUse,
  LogLinesLost,
  QuestionUnanswered,
  RunEndedBySignal,
};

enum class TEventWeight : uint8_t { Failure, Warning };

struct TRunEventRow {
  TRunEvent Event;
  TEventWeight Weight;
  const char* Description;  // what happened, in the admin's words
};

inline constexpr TRunEventRow kRunEvents[] = {
    {TRunEvent::ParameterLossy, TEventWeight::Failure,
     "a command-line parameter holds characters the system's code page cannot hold"},
    {TRunEvent::ParameterUnknown, TEventWeight::Warning,
     "an unknown command-line parameter, or a command-line file that does not exist"},
    {TRunEvent::OutputIsAddress, TEventWeight::Failure,
     "Output names an address, not a folder: nothing is run"},
    {TRunEvent::NoOutputFolder, TEventWeight::Warning,
     "a script runs without an output folder (archives beside the program)"},
    {TRunEvent::BackupFolderNotMade, TEventWeight::Failure,
     "a script's dated backup folder cannot be made"},
    {TRunEvent::ScriptIsAddress, TEventWeight::Failure,
     "a script named by an address, not a file, is not run"},
    {TRunEvent::ScriptNotRead, TEventWeight::Failure,
     "a script cannot be read (missing, unreadable, or in a charset Quorvel does not read)"},
    {TRunEvent::ScriptEndedByError, TEventWeight::Failure,
     "a script ended with an error (a value out of range, for example)"},
    {TRunEvent::ScriptsTooDeep, TEventWeight::Warning,
     "scripts use each other too many levels deep: the deepest is not run"},
    {TRunEvent::ScriptRepeated, TEventWeight::Warning,
     "a script is not run again: it has run or is running already"},
    {TRunEvent::UnknownCommand, TEventWeight::Warning, "an unknown command in a script"},
    {TRunEvent::LineUnreadable, TEventWeight::Warning,
     "a script line that is not valid text in the script's charset is skipped"},
    {TRunEvent::PasswordUnusable, TEventWeight::Warning,
     "a Password line holds a line break and is not used"},
    {TRunEvent::PasswordDoubtful, TEventWeight::Warning,
     "a password that may not be the one meant: none at all, a blank at its end, an unresolved "
     "%NAME%, or characters outside ASCII in a script without a byte-order mark"},
    {TRunEvent::ArgumentWithQuote, TEventWeight::Warning,
     "an Include, Exclude or Listexclude argument holds a double quote and is not used"},
    {TRunEvent::ArchiveNameShared, TEventWeight::Warning,
     "two scripts would pack into one archive name: the second gets a numbered name"},
    {TRunEvent::PackRefused, TEventWeight::Failure,
     "a Pack is refused (an unusable Include, Exclude or Password line, a double quote in a "
     "name, two Includes giving one entry name, a password beyond ASCII for a 7-Zip older "
     "than 26.00)"},
    {TRunEvent::IncludeMissing, TEventWeight::Failure,
     "an Include without wildcards names nothing"},
    {TRunEvent::WildcardMatchesNothing, TEventWeight::Warning,
     "an Include with wildcards matches nothing: its folder is missing"},
    {TRunEvent::ArchiverNotRun, TEventWeight::Failure,
     "the archiver was not found, could not be started or was killed"},
    {TRunEvent::ArchiverWarning, TEventWeight::Warning,
     "the archiver ended with exit code 1 (done, with warnings)"},
    {TRunEvent::ArchiverFailed, TEventWeight::Failure,
     "the archiver ended with exit code 2 or more"},
    {TRunEvent::PackInterrupted, TEventWeight::Failure, "a Pack was interrupted"},
    {TRunEvent::ArchiveNotStored, TEventWeight::Failure,
     "a packed archive could not be put in place of the old one"},
    {TRunEvent::ArchiveHoldsNoFile, TEventWeight::Warning,
     "an archive holds no file and is removed"},
    {TRunEvent::EmptyArchiveStays, TEventWeight::Failure,
     "an archive that holds no file could not be removed"},
    {TRunEvent::CopyTargetUnknown, TEventWeight::Failure,
     "a Copy names an address Quorvel cannot copy to"},
    {TRunEvent::CopyOfFailedPack, TEventWeight::Failure,
     "an archive whose Pack failed is not copied or uploaded"},
    {TRunEvent::CopyOfMissingArchive, TEventWeight::Failure,
     "a Copy of an archive that was not made"},
    {TRunEvent::CopyIntoFolderWithoutSeparator, TEventWeight::Warning,
     "a Copy target names a folder without a final separator: the archive is copied into it"},
    {TRunEvent::CopyToFolderFailed, TEventWeight::Failure, "a Copy to a folder failed"},
    {TRunEvent::CopyToServerFailed, TEventWeight::Failure,
     "a Copy to a server failed after all its attempts"},
    {TRunEvent::CopyRetried, TEventWeight::Warning,
     "a Copy to a server failed at first and then succeeded"},
    {TRunEvent::UploadLeftNames, TEventWeight::Warning,
     "an upload left a name on the server: leftovers of others or of an earlier run left "
     "alone, an old copy the server would not delete, cleanup stopped at its bound"},
    {TRunEvent::TimeProbeLeft, TEventWeight::Warning,
     "the server would not delete the small file Quorvel writes to learn its clock (the time "
     "probe)"},
    {TRunEvent::SettingsNotRead, TEventWeight::Failure,
     "Environment.ini or registry.ini cannot be read (in a charset Quorvel does not read): its "
     "values are not used"},
    {TRunEvent::LogInUse, TEventWeight::Warning,
     "the log is in use (another run holds it) or cannot be opened: the run logs under another "
     "name, or not at all"},
    {TRunEvent::LogLinesLost, TEventWeight::Warning,
     "lines could not be written to the log (a full disk, for example)"},
    {TRunEvent::QuestionUnanswered, TEventWeight::Warning,
     "a Retry/Ignore question that nobody answered"},
    {TRunEvent::RunEndedBySignal, TEventWeight::Failure,
     "the run was ended by SIGTERM, SIGHUP or SIGQUIT"},
};

// The table's row of an event.
constexpr const TRunEventRow& RunEventRow(TRunEvent event) {
  return kRunEvents[static_cast<size_t>(event)];
}

class TOutcome {
 public:
  // Atomic: the console control handler notes a run ended by a signal from a thread of its own.
  void Note(TRunEvent event);
  int32_t FailureCount() const { return failures_.load(); }
  int32_t WarningCount() const { return warnings_.load(); }
  // 1 when anything failed, 3 when only warnings remain, 0 otherwise.
  int ExitCode() const;

 private:
  std::atomic<int32_t> failures_{0};
  std::atomic<int32_t> warnings_{0};
};
