#include "uBackupRun.h"

#include <exception>
#include <vector>

#include "diag/uLog.h"
#include "diag/uMsg.h"
#include "files/uFiles.h"
#include "net/uFTP.h"
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "platform/Signals.h"
#include "system/uExtProcess.h"
#include "system/uParams.h"
#include "text/uOutputFormat.h"
#include "uArchiveStaging.h"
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
  if (!backupFolder.empty()) {
    const std::string wanted = backupFolder;
    if (!CreateUniqueFolder(backupFolder)) {
      Warning("Script %1 is not run: its backup folder cannot be made.", {value});
      context_.Outcome.NoteFailure();
      return;
    }
    if (backupFolder != wanted) MainLogAdd("BackupDir: " + backupFolder, mlInformation);
  }
  try {
    ParseConfiguration(context_, value, backupFolder);
  } catch (const std::exception& e) {
    // The parameter parser logs the error; the console, which a scheduled run mails, must
    // show why the script ended too.
    ShowOnConsole(mlFatalError, e.what());
    context_.Outcome.NoteFailure();
    throw;
  }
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
  MainLogAdd("Aborted by user.", mlWarning);
  if (ctrlType == static_cast<uint32_t>(platform::ConsoleEvent::CtrlC)) {
    TerminateChildProcess();
    CancelFTPSync();
    return true;
  }
  // The session ends or the program is asked to stop: the archiver goes too, and so does the
  // temporary archive it was writing; the log is closed properly, and the run ends. Not waiting
  // for the archiver's end: the script must not go on meanwhile. A name the system will not
  // remove while the archiver holds it open stays for a later run, as the journal says.
  if (TerminateChildProcess()) DiscardPackInFlight();
  context_.Outcome.NoteFailure();
  ReportOutcome();
  FinishMainLogForExit();
  platform::ExitProcessNow(context_.Options.ExitCodeTellsOutcome ? context_.Outcome.ExitCode() : 0);
}

// The log opens after Output, Input and Hide are registered and before Log, so the help table
// keeps its order.
void TBackupRun::RegisterParams() {
  TRunOptions& options = context_.Options;
  RegisterParam("Output", "Output foder for backup (i.e. D:\\backup\\)",
                [&options](const std::string& value) { SetOutputFolder(options, value); });
  RegisterParam("Input", "Input script (i.e. weekly.txt)",
                [this](const std::string& value) { RunInputScript(value); });
  RegisterParam("Hide", "Hide all console windows",
                [&options](const std::string& value) { SetHideConsole(options, value); });
  InitializeLog();
  RegisterParam("Log", LogParamDescription(), SetLoggingLevel);
  RegisterParam("ExitCode", "Exit code tells the outcome: 1 failed, 3 warnings, 0 fine",
                [&options](const std::string& value) { SetExitCodeMode(options, value); });
}

void TBackupRun::ReadCommandLine(int argc, const char* const* argv) {
  // Windows hands over the whole line, as the parser reads it; POSIX only argv.
  std::string commandLine;
  std::vector<size_t> lost;
  if (platform::WholeCommandLine(commandLine, lost)) {
    ::ReadCommandLine(commandLine, lost, context_.Outcome);
  } else {
    ::ReadCommandLine(argc, argv, context_.Outcome);
  }
}

int TBackupRun::Run(int argc, const char* const* argv) {
  RegisterParams();
  // A signal can end the run while a script runs, before an ExitCode parameter after Input is
  // read: the exit code then follows what the whole command line says, as at a normal end (S4).
  for (const std::string& value : ParamValues("ExitCode", argc, argv)) {
    SetExitCodeMode(context_.Options, value);
  }
  ReadEnvironment(context_.Options, UserDataFolder() + "Environment.ini");
  ReadCommandLine(argc, argv);
  if (argc <= 1) {
    Warning("No parameter specified. (Quorvel.exe -Output=D:\\backup\\ -Input=weekly.txt");
    Information(ParamsTable());
  }
  ReportOutcome();
  CloseMainLog();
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
