#include "uPack.h"

#include <cmath>
#include <memory>

#include "diag/uLog.h"
#include "diag/uMsg.h"
#include "eval/uInputFormat.h"
#include "files/uDIniFile.h"
#include "files/uFiles.h"
#include "net/uFTP.h"
#include "net/uFTPClient.h"
#include "net/uURL.h"
#include "platform/Console.h"
#include "platform/Dir.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Signals.h"
#include "system/uExtProcess.h"
#include "system/uParams.h"
#include "text/uOutputFormat.h"
#include "text/uStrings.h"

std::string OutputFolder;
std::string BackupFolder;
bool HideWindows = false;
TStringPairs EnvironmentPairs;
TEnumReader* CommandReader = nullptr;
std::string ArchiverPath;

namespace {

// Scripts running now, one per Use level.
int gScriptDepth = 0;

class ScriptDepthScope {
 public:
  ScriptDepthScope() { ++gScriptDepth; }
  ~ScriptDepthScope() { --gScriptDepth; }
  ScriptDepthScope(const ScriptDepthScope&) = delete;
  ScriptDepthScope& operator=(const ScriptDepthScope&) = delete;
};

// Where a script line's argument starts: after the first space (the only separator).
void SplitScriptLine(const std::string& line, std::string& word, std::string& argument) {
  const size_t space = line.find(' ');
  word = line.substr(0, space);
  argument = space == std::string::npos ? "" : line.substr(space + 1);
}

bool IsFtpAddress(const std::string& argument) {
  return UpperCase(argument.substr(0, 3)) == "FTP";
}

}  // namespace

// ---- Process-wide state, parameters and the main sequence ----

int32_t DefaultWindowMode() {
  return HideWindows ? 0 : 7;
}

platform::WindowId FindConsoleWindow() {
  return platform::FindConsoleWindow();
}

void HideConsoleWindow() {
  if (!HideWindows) return;
  const platform::WindowId window = FindConsoleWindow();
  if (window != 0) platform::HideWindow(window);
}

void SetOutputFolder(const std::string& value) {
  OutputFolder = WithTrailingBackslash(value);
  const platform::TDateTime now = platform::NowLocal();
  const double day = std::trunc(now);
  BackupFolder = OutputFolder + DateToText(day, osPlain) + "_" +
                 Replaced(TimeToText(now - day, 0, osPlain), ":", "_") + platform::PathDelimiter();
  MainLogAdd("BackupDir: " + BackupFolder, mlInformation);
}

void RunInputScript(const std::string& value) {
  MakeUniqueName(BackupFolder);
  ParseConfiguration(value, BackupFolder);
}

void SetHideConsole(const std::string& value) {
  HideWindows = value != "0";
}

void ReadEnvironment() {
  const std::string fileName = UserDataFolder() + "Environment.ini";
  if (!FileExists(fileName)) return;
  TDIniFile ini(fileName);
  const TIniSection* section = ini.GetSection("Environment");
  if (section == nullptr) return;
  for (int32_t i = 0; i < section->KeyCount; ++i) {
    const TStringPair& pair = section->Keys[static_cast<size_t>(i)];
    EnvironmentPairs.push_back(pair);
    if (LowerCase(pair.Name) == "output") SetOutputFolder(pair.Value);
  }
}

bool ConsoleCtrlHandler(uint32_t ctrlType) {
  MainLogAdd("Aborted by user.", mlWarning);
  if (ctrlType == static_cast<uint32_t>(platform::ConsoleEvent::CtrlC)) {
    TerminateChildProcess();
    return true;
  }
  // The session ends or the program is asked to stop: the archiver goes too, the log is closed
  // properly, and the run ends.
  TerminateChildProcess();
  FinishMainLogForExit();
  platform::ExitProcessNow(0);
}

void StartUpBackupRun() {
  platform::StartConsoleEventThread(
      [](platform::ConsoleEvent event) { ConsoleCtrlHandler(static_cast<uint32_t>(event)); });
  CommandReader = new TEnumReader(kCommandIdentifiers);
  std::string folder;
  platform::ReadRegString(platform::RegistryRoot::CurrentUser, "Software\\7-ZIP", "Path", folder);
  ArchiverPath = WithTrailingBackslash(folder) + "7z" + platform::ExecutableExtension();
}

void ShutDownBackupRun() {
  delete CommandReader;
  CommandReader = nullptr;
  platform::StopConsoleEventThread();
  ArchiverPath.clear();
  EnvironmentPairs.clear();
}

int RunMainSequence(int argc, const char* const* argv) {
  RegisterParam("Output", "Output foder for backup (i.e. D:\\backup\\)", SetOutputFolder);
  RegisterParam("Input", "Input script (i.e. weekly.txt)", RunInputScript);
  RegisterParam("Hide", "Hide all console windows", SetHideConsole);
  InitializeLog();
  ReadEnvironment();
  ReadCommandLine(argc, argv);
  if (argc <= 1) {
    Warning("No parameter specified. (Quorvel.exe -Output=D:\\backup\\ -Input=weekly.txt");
    ShowParams();
  }
  CloseMainLog();
  return 0;
}

// ---- The script interpreter ----

void ParseConfiguration(const std::string& scriptFile, const std::string& backupFolder) {
  MainLogAdd("ParseConfiguration: " + scriptFile, mlInformation);
  if (gScriptDepth >= kMaxScriptDepth) {
    Warning("Script %1 is not run: scripts use each other more than %2 levels deep.",
            {scriptFile, std::to_string(kMaxScriptDepth)});
    return;
  }
  const ScriptDepthScope depth;
  TConfigurationFile configuration(scriptFile, backupFolder);
  configuration.Parse();
}

TConfigurationFile::TConfigurationFile(const std::string& scriptFile,
                                       const std::string& backupFolder)
    : TFileLineReader(scriptFile),
      ArchiveFileName(backupFolder + DelFileExt(ExtractFileName(scriptFile)) + ".7z"),
      BackupFolder(backupFolder),
      ScriptFileName(CompletePath(scriptFile)),
      WindowMode(DefaultWindowMode()) {
  HideConsoleWindow();
}

std::string SubstituteArgument(const std::string& argument) {
  return Quoted(ReplaceEnv(ReplaceEnv(argument, EnvironmentPairs)));
}

std::string MaskedScriptLine(const std::string& line) {
  std::string word, argument;
  SplitScriptLine(line, word, argument);
  const std::string command = UpperCase(word);
  if (command == "PASSWORD" && !argument.empty()) return word + " " + kPasswordMask;
  if (command == "COPY" && IsFtpAddress(argument))
    return word + " " + MaskURLPasswords(argument, kPasswordMask);
  return line;
}

void TConfigurationFile::ParseConfigurationLine(const std::string& line) {
  MainLogAdd("ParseConfigurationLine: " + MaskedScriptLine(line), mlDebug);
  std::string word, argument;
  SplitScriptLine(line, word, argument);
  const std::string command = UpperCase(word);
  switch (CommandReader->ValueOf(command)) {
    case cmUse:
      WorkFolder() = ExtractPath(ScriptFileName);
      ParseConfiguration(argument, BackupFolder);
      break;
    case cmCompression:
      Compression = TextToIntValue(argument, false, 0, 3, 9, 1, nullptr);
      break;
    case cmPassword:
      Password = SubstituteArgument(argument);
      break;
    case cmWindow:
      WindowMode = TextToIntValue(argument, false, 0, DefaultWindowMode(), 99, 1, nullptr);
      break;
    case cmInclude:
      Includes += SubstituteArgument(argument) + " ";
      break;
    case cmExclude:
      Excludes += "-x!" + SubstituteArgument(argument) + " ";
      break;
    case cmListexclude:
      Excludes += "-x@" + SubstituteArgument(argument) + " ";
      break;
    case cmPack:
      Pack();
      break;
    case cmStop:
      Stop();
      break;
    case cmCopy:
      Copy(argument);
      break;
    case cmCopyfile:
      break;
    default:
      if (!line.empty() && line[0] != '#') Warning("Unknown command %1.", {command});
      break;
  }
}

void TConfigurationFile::Copy(const std::string& argument) {
  if (IsFtpAddress(argument)) {
    CopyToServer(argument);
  } else {
    CopyToFolder(argument);
  }
}

void TConfigurationFile::CopyToFolder(const std::string& folder) {
  FileCopy(ArchiveFileName, folder + ExtractFileName(ArchiveFileName), false);
}

void TConfigurationFile::CopyToServer(const std::string& address) {
  const TURL url(address);
  TFTPClient client;
  client.Configure(url);
  SyncFTP(BackupFolder, url.Path(), client, 5, 10, MainLog, tgUpload, false);
}

// ---- Packing ----

TPackCommand BuildPackCommand(const std::string& archiverPath, int32_t compression,
                              const std::string& password, const std::string& archiveFileName,
                              const std::string& includes, const std::string& excludes) {
  TPackCommand command;
  command.CommandLine =
      Quoted(archiverPath) + " -mmt=off a -mx=" + std::to_string(compression) + " -r -mhe=on";
  if (!password.empty() && password != "\"\"") {
    // The archiver reads a password given as a bare -p from its standard input, so the
    // password never shows in the process list.
    command.CommandLine += " -p";
    const std::string plain = Unquoted(password);
    command.StandardInput = plain + "\n" + plain + "\n";
  }
  command.CommandLine += " " + Quoted(archiveFileName) + " " + includes + excludes;
  return command;
}

void TConfigurationFile::Pack() {
  uint32_t error = 0;
  platform::CreateFolder(BackupFolder, error);  // the archiver reports a folder that won't do
  const TPackCommand command =
      BuildPackCommand(ArchiverPath, Compression, Password, ArchiveFileName, Includes, Excludes);
  Includes.clear();
  Excludes.clear();
  const bool withPassword = !command.StandardInput.empty();
  const int32_t exitCode =
      RunProcess(command.CommandLine, WorkFolder(), static_cast<uint16_t>(WindowMode),
                 command.CommandLine, withPassword ? &command.StandardInput : nullptr);
  if (exitCode != 0) Warning("%1 exit code is %2!", {ArchiveFileName, std::to_string(exitCode)});
}
