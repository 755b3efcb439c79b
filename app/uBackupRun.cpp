#include "uBackupRun.h"

#include <exception>
#include <mutex>
#include <vector>

#include "diag/uLog.h"
#include "diag/uMsg.h"
#include "files/uDIniFile.h"
#include "files/uFiles.h"
#include "files/uSafeCopy.h"
#include "net/uFTP.h"
#include "net/uURL.h"
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "platform/Dir.h"
#include "platform/Signals.h"
#include "system/uExtProcess.h"
#include "system/uParams.h"
#include "text/uOutputFormat.h"
#include "uArchiveStaging.h"
#include "uMasking.h"
#include "uPack.h"

namespace {

// "Logging level: Log[Confirmation|Debug|...]": the levels in the order of their values.
std::string LogParamDescription() {
  std::string list;
  for (const char* name : MessageLevelNames) {
    if (!list.empty()) list += '|';
    list += name;
  }
  return "Logging level: Log[" + list + "]";
}

}  // namespace

void TBackupRun::RunInputScript(const std::string& value) {
  // Refused before its backup folder is made, which would stay empty.
  if (ScriptRanAlready(context_, value)) return;
  std::string& backupFolder = context_.Options.BackupFolder;
  const std::string shown = MaskURLPasswords(value, kPasswordMask);
  if (!backupFolder.empty()) {
    const std::string wanted = backupFolder;
    if (!CreateUniqueFolder(backupFolder)) {
      Warning("Script %1 is not run: its backup folder cannot be made.", {shown});
      context_.Outcome.Note(TRunEvent::BackupFolderNotMade);
      return;
    }
    context_.MadeBackupFolders.push_back(backupFolder);
    if (backupFolder != wanted) MainLogAdd("BackupDir: " + backupFolder, mlInformation);
  }
  if (context_.Options.OutputFolder.empty()) {
    // An Input before any Output, or an empty Output (a variable of the scheduler that was not
    // set): the archives land beside the program, which nobody expects.
    Warning("Script %1 runs without an output folder: its archives are packed into %2.",
            {shown, WorkFolder() + backupFolder});
    context_.Outcome.Note(TRunEvent::NoOutputFolder);
  }
  try {
    ParseConfiguration(context_, value, backupFolder);
  } catch (const std::exception& e) {
    // The parameter parser logs the error; the console, which a scheduled run mails, must
    // show why the script ended too.
    ShowOnConsole(mlFatalError, e.what());
    context_.Outcome.Note(TRunEvent::ScriptEndedByError);
    throw;
  }
}

void TBackupRun::RemoveEmptyBackupFolders() {
  for (const std::string& folder : context_.MadeBackupFolders) {
    uint32_t error = 0;
    if (!platform::RemoveEmptyFolder(folder, error)) continue;
    MainLogAdd("Backup folder " + folder + " holds nothing and is removed.", mlInformation);
  }
  context_.MadeBackupFolders.clear();
}

void TBackupRun::ReportOutcome() const {
  const int32_t failures = context_.Outcome.FailureCount();
  const int32_t warnings = context_.Outcome.WarningCount();
  if (failures == 0 && warnings == 0) return;
  const std::string where = MainLog != nullptr && MainLog->Opened()
                                ? "see the log " + MainLog->FileName() + "."
                                : "no log could be written.";
  ReportMessage(failures > 0 ? mlError : mlWarning,
                "Finished with " + std::to_string(failures) + " failure" + PluralSuffix(failures) +
                    " and " + std::to_string(warnings) + " warning" + PluralSuffix(warnings) +
                    "; " + where,
                {});
}

bool TBackupRun::ConsoleCtrlHandler(uint32_t ctrlType) {
  // A run that has ended keeps the outcome it reported: no second summary, no other exit code.
  const std::lock_guard<std::mutex> lock(endLock_);
  if (ended_) {
    // Its last lines may still ask (a log that cannot take them): the event ends that wait, and
    // after a request to stop nothing more is asked (S5).
    if (ctrlType != static_cast<uint32_t>(platform::ConsoleEvent::CtrlC)) stopRequested_ = true;
    platform::InterruptConsoleRead();
    return true;
  }
  MainLogAdd("Aborted by user.", mlWarning);
  if (ctrlType == static_cast<uint32_t>(platform::ConsoleEvent::CtrlC)) {
    platform::InterruptConsoleRead();
    TerminateChildProcess();
    CancelFTPSync();
    return true;
  }
  // The session ends or the program is asked to stop: the archiver goes too, and so does the
  // temporary archive it was writing, or the temporary copy of a Copy to a folder; the log is
  // closed properly, and the run ends. Not waiting for the archiver's end: the script must not
  // go on meanwhile. A name the system will not remove while it is held open stays for a later
  // run, as the journal says.
  if (EndChildProcesses()) DiscardPackInFlight();
  DiscardCopyInFlight();
  context_.Outcome.Note(TRunEvent::RunEndedBySignal);
  ReportOutcome();
  FinishMainLogForExit();
  platform::ExitProcessNow(context_.Options.ExitCodeTellsOutcome ? context_.Outcome.ExitCode() : 0);
}

// Hide, Log and ExitCode are read ahead (ReadAheadOptions, ReadAhead): met on the command line,
// they have nothing left to do.
void TBackupRun::RegisterParams() {
  TRunOptions& options = context_.Options;
  const TParamHandler readAhead = [](const std::string&) {};
  RegisterParam("Output", "Output foder for backup (i.e. D:\\backup\\)",
                [&options](const std::string& value) { SetOutputFolder(options, value); });
  RegisterParam("Input", "Input script (i.e. weekly.txt)",
                [this](const std::string& value) { RunInputScript(value); });
  RegisterParam("Hide", "Hide all console windows", readAhead);
  RegisterParam("Log", LogParamDescription(), readAhead);
  RegisterParam("ExitCode", "Exit code tells the outcome: 1 failed, 3 warnings, 0 fine", readAhead);
}

// Hide, Log and ExitCode hold for the whole run wherever they stand, the last of a name
// winning: a script before them is hidden and logged as they say, and a signal during it ends
// the run with the exit code they ask for (S4). Hide and ExitCode are read before the log
// opens, which may ask a question already: a hidden console is not asked (S5), and a signal
// while a person is asked ends the run with the exit code asked for (S4).
void TBackupRun::ReadAheadOptions(int argc, const char* const* argv) {
  TRunOptions& options = context_.Options;
  for (const std::string& value : ParamValues("ExitCode", argc, argv)) {
    SetExitCodeMode(options, value);
  }
  for (const std::string& value : ParamValues("Hide", argc, argv)) SetHideConsole(options, value);
}

// The log level after the command line is logged, and an address as the output folder refused
// before anything runs.
void TBackupRun::ReadAhead(int argc, const char* const* argv) {
  TRunOptions& options = context_.Options;
  for (const std::string& value : ParamValues("Log", argc, argv)) SetLoggingLevel(value);
  for (const std::string& value : ParamValues("Output", argc, argv)) {
    RefuseAddressAsOutput(options, value);
  }
}

void TBackupRun::ReadCommandLine(int argc, const char* const* argv) {
  // Windows hands over the whole line, as the parser reads it; POSIX only argv.
  std::string commandLine;
  std::vector<size_t> lost;
  const bool whole = platform::WholeCommandLine(commandLine, lost);
  if (!whole) commandLine = ArgvCommandLine(argc, argv);
  // Before Log is read: like "Started", the line begins the run's lines at every level.
  MainLogAdd("Reading command line: " + MaskURLPasswords(commandLine, kPasswordMask),
             mlInformation);
  ReadAhead(argc, argv);
  if (!ReadEnvironment(context_.Options, UserDataFolder() + "Environment.ini")) {
    context_.Outcome.Note(TRunEvent::SettingsNotRead);
  }
  // registry.ini is read as the run's context is made, before the log opens (where 7-Zip is
  // looked up): its warning reached the console only, and the failure must be in the log too
  // (S4). The 7-Zip found may not be the one meant.
  if (RegistryFileUnreadable()) {
    MainLogAdd(ReplaceParam("Settings file %1 could not be read: its values are not used.",
                            {RegistryFileName()}),
               mlWarning);
    context_.Outcome.Note(TRunEvent::SettingsNotRead);
  }
  if (!context_.Options.RefusedOutput.empty()) {
    Warning("Output %1 is an address, not a folder: nothing is run.",
            {context_.Options.RefusedOutput});
    context_.Outcome.Note(TRunEvent::OutputIsAddress);
  } else if (whole) {
    ::ReadCommandLine(commandLine, lost, context_.Outcome);
  } else {
    ::ReadCommandLine(argc, argv, context_.Outcome);
  }
}

// Only a person at a terminal is asked, and not while the console is hidden (a scheduled run):
// Hide is read at each question, as it stands then; a request to stop after the run has ended
// ends the asking too. Every other question counts a warning.
TQuestionPolicy TBackupRun::QuestionPolicy() {
  return {[this] {
            return platform::InputIsTerminal() && !context_.Options.HideWindows &&
                   !stopRequested_.load();
          },
          [this] { context_.Outcome.Note(TRunEvent::QuestionUnanswered); }};
}

void TBackupRun::OpenLog() {
  SetLogLossHandler([this](const std::string& message) {
    ShowOnConsole(mlWarning, message);
    context_.Outcome.Note(TRunEvent::LogLinesLost);
  });
  InitializeLog();
  if (MainLog->Opened() && MainLog->FileName() == MainLogFileName()) return;
  if (MainLog->Opened()) {
    Warning("The log %1 is in use or cannot be opened: this run logs to %2.",
            {MainLogFileName(), MainLog->FileName()});
  } else {
    Warning("The log %1 is in use or cannot be opened: this run writes no log.",
            {MainLogFileName()});
  }
  context_.Outcome.Note(TRunEvent::LogInUse);
}

int TBackupRun::Run(int argc, const char* const* argv) {
  // Opening and closing the log may ask too.
  const TScopedQuestionPolicy questions(QuestionPolicy());
  RegisterParams();
  ReadAheadOptions(argc, argv);
  OpenLog();
  ReadCommandLine(argc, argv);
  RemoveEmptyBackupFolders();
  if (argc <= 1) {
    Warning("No parameter specified. (Quorvel.exe -Output=D:\\backup\\ -Input=weekly.txt");
    Information(ParamsTable());
  }
  {
    const std::lock_guard<std::mutex> lock(endLock_);
    ended_ = true;
  }
  ReportOutcome();
  CloseMainLog();
  SetLogLossHandler(nullptr);
  return context_.Options.ExitCodeTellsOutcome ? context_.Outcome.ExitCode() : 0;
}

int RunMainSequence(int argc, const char* const* argv) {
  TBackupRun run;
  platform::StartConsoleEventThread([&run](platform::ConsoleEvent event) {
    run.ConsoleCtrlHandler(static_cast<uint32_t>(event));
  });
  const int exitCode = run.Run(argc, argv);
  platform::StopConsoleEventThread();
  return exitCode;
}
