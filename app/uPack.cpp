#include "uPack.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "diag/uLog.h"
#include "diag/uMsg.h"
#include "diag/uOutcome.h"
#include "eval/uInputFormat.h"
#include "files/uCharset.h"
#include "files/uDIniFile.h"
#include "files/uFiles.h"
#include "files/uJournal.h"
#include "files/uSafeCopy.h"
#include "net/uFTP.h"
#include "net/uFTPClient.h"
#include "net/uURL.h"
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "platform/Dir.h"
#include "platform/File.h"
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
bool ExitCodeTellsOutcome = false;
TStringPairs EnvironmentPairs;
TEnumReader* CommandReader = nullptr;
std::string ArchiverPath;

namespace {

// The scripts running now, outermost first, by their real paths: a script that is already
// running is not run again from within itself.
std::vector<std::string>* runningScripts = nullptr;

std::vector<std::string>& RunningScripts() {
  if (runningScripts == nullptr) runningScripts = new std::vector<std::string>;
  return *runningScripts;
}

class RunningScriptScope {
 public:
  explicit RunningScriptScope(const std::string& identity) {
    RunningScripts().push_back(identity);
  }
  ~RunningScriptScope() { RunningScripts().pop_back(); }
  RunningScriptScope(const RunningScriptScope&) = delete;
  RunningScriptScope& operator=(const RunningScriptScope&) = delete;
};

// The command word ends at the first blank or tab; the argument is the rest after it.
void SplitScriptLine(const std::string& line, std::string& word, std::string& argument) {
  const size_t separator = line.find_first_of(" \t");
  word = line.substr(0, separator);
  argument = separator == std::string::npos ? "" : line.substr(separator + 1);
}

bool IsFtpAddress(const std::string& argument) {
  return UpperCase(argument.substr(0, 3)) == "FTP";
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

// Whether the text, after leading blanks and tabs, begins with word (upper case) in any case.
bool BeginsWithWord(const std::string& text, const std::string& word, size_t* wordEnd = nullptr) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos || UpperCase(text.substr(start, word.size())) != word) {
    return false;
  }
  if (wordEnd != nullptr) *wordEnd = start + word.size();
  return true;
}

bool BeginsWithPasswordWord(const std::string& text, size_t* wordEnd = nullptr) {
  return BeginsWithWord(text, "PASSWORD", wordEnd);
}

bool BeginsWithSelectionWord(const std::string& text) {
  return BeginsWithWord(text, "INCLUDE") || BeginsWithWord(text, "EXCLUDE") ||
         BeginsWithWord(text, "LISTEXCLUDE");
}

std::string Ellipsis() {
  return Utf8ToAnsi("\xE2\x80\xA6");
}

// The first %NAME% reference left in a text, or empty.
std::string FirstReference(const std::string& text) {
  for (size_t open = text.find('%'); open != std::string::npos;) {
    const size_t close = text.find('%', open + 1);
    if (close == std::string::npos) return {};
    if (close > open + 1) return text.substr(open, close - open + 1);
    open = close;
  }
  return {};
}

bool IsDelimiter(char c) {
  return c == platform::PathDelimiter() || c == '/';
}

// The length of the root a path begins with: "/" (POSIX), "\" or a drive's "C:\" (Windows);
// 0 for a relative path.
size_t RootLength(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && IsDelimiter(path[2]) && IsCompletePath(path)) return 3;
  return !path.empty() && IsDelimiter(path[0]) ? 1 : 0;
}

// A path with "." and ".." resolved and doubled separators folded, as text only; a folder
// keeps no trailing separator, a root keeps its own.
std::string NormalPath(const std::string& path) {
  const char delimiter = platform::PathDelimiter();
  const size_t rootLength = RootLength(path);
  std::vector<std::string> parts;
  std::string part;
  const auto flush = [&] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (size_t i = rootLength; i < path.size(); ++i) {
    if (IsDelimiter(path[i])) {
      flush();
    } else {
      part += path[i];
    }
  }
  flush();
  std::string result = path.substr(0, rootLength);
  if (rootLength > 0) result.back() = delimiter;
  for (size_t i = 0; i < parts.size(); ++i) result += (i > 0 ? std::string(1, delimiter) : "") + parts[i];
  return result;
}

bool HasDotPart(const std::string& path) {
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsDelimiter(path[i])) {
      if (part == "." || part == "..") return true;
      part.clear();
    } else {
      part += path[i];
    }
  }
  return false;
}

std::string ParentOf(const std::string& path) {
  const size_t last = path.find_last_of(std::string(1, platform::PathDelimiter()) + "/");
  return last == std::string::npos ? std::string() : path.substr(0, std::max(last, RootLength(path)));
}

// What the archiver takes for one include: the folder whose whole tree it reads (a plain name
// itself; for a pattern, up to its first part with a wildcard, as -r looks for matches in every
// folder below), and the folder
// from which it names the entries: a relative name written plainly keeps its whole path (from
// the work folder); an absolute name, or one with "." or "..", is named from the folder of its
// last part.
struct TIncludeScope {
  std::string Covered;
  std::string Prefix;
};

TIncludeScope ScopeOfInclude(const std::string& include, const std::string& workFolder) {
  const std::string full = NormalPath(IsCompletePath(include) ? include : workFolder + include);
  TIncludeScope scope;
  const size_t wildcard = full.find_first_of("*?");
  scope.Covered = wildcard == std::string::npos ? full : ParentOf(full.substr(0, wildcard + 1));
  const bool plain = !IsCompletePath(include) && !HasDotPart(include);
  scope.Prefix = plain ? NormalPath(workFolder) : ParentOf(full);
  return scope;
}

// A path as the file system compares it: on Windows, C:\Data and c:\DATA are one folder.
std::string ComparedForm(const std::string& path) {
  return platform::FileNamesIgnoreCase() ? LowerCase(path) : path;
}

bool IsWithin(const std::string& pathAsWritten, const std::string& folderAsWritten) {
  const std::string path = ComparedForm(pathAsWritten);
  const std::string folder = ComparedForm(folderAsWritten);
  if (path == folder) return true;
  if (!folder.empty() && IsDelimiter(folder.back())) {  // a root
    return path.size() > folder.size() && path.starts_with(folder);
  }
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         IsDelimiter(path[folder.size()]);
}

// Counts the files of one "Add new data to archive: 2 folders, 3 files, ..." line.
int64_t FilesOfLine(const std::string& line) {
  const size_t colon = line.find(':');
  int64_t files = 0;
  int64_t number = -1;
  for (size_t i = colon + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number) * 10 + (c - '0');
    } else if (number >= 0 && c == ' ' && line.compare(i + 1, 4, "file") == 0) {
      files += number;
      number = -1;
    } else if (c != ' ') {
      number = -1;
    }
  }
  return files;
}

}  // namespace

// ---- Process-wide state, parameters and the main sequence ----

int32_t DefaultWindowMode() { return HideWindows ? 0 : 7; }

platform::WindowId FindConsoleWindow() { return platform::FindConsoleWindow(); }

void HideConsoleWindow() {
  if (!HideWindows) return;
  const platform::WindowId window = FindConsoleWindow();
  if (window != 0) platform::HideWindow(window);
}

void SetOutputFolder(const std::string& value) {
  // Completed once: Pack, the listing, Copy to a folder and the upload all mean one folder.
  OutputFolder = value.empty() ? "" : WithTrailingBackslash(CompleteAsWritten(value));
  const platform::TDateTime now = platform::NowLocal();
  const double day = std::trunc(now);
  BackupFolder = OutputFolder + DateToText(day, osPlain) + "_" +
                 Replaced(TimeToText(now - day, 0, osPlain), ":", "_") +
                 platform::PathDelimiter();
  MainLogAdd("BackupDir: " + BackupFolder, mlInformation);
}

void RunInputScript(const std::string& value) {
  if (!BackupFolder.empty()) {
    const std::string wanted = BackupFolder;
    if (!CreateUniqueFolder(BackupFolder)) {
      Warning("Script %1 is not run: its backup folder cannot be made.", {value});
      NoteFailure();
      return;
    }
    if (BackupFolder != wanted) MainLogAdd("BackupDir: " + BackupFolder, mlInformation);
  }
  try {
    ParseConfiguration(value, BackupFolder);
  } catch (const std::exception& e) {
    // The parameter parser logs the error; the console, which a scheduled run mails, must
    // show why the script ended too.
    ShowOnConsole(mlFatalError, e.what());
    NoteFailure();
    throw;
  }
}

void SetHideConsole(const std::string& value) { HideWindows = value != "0"; }

void SetExitCodeMode(const std::string& value) { ExitCodeTellsOutcome = value != "0"; }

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

void ReportOutcome() {
  const int32_t failures = FailureCount();
  const int32_t warnings = WarningCount();
  if (failures == 0 && warnings == 0) return;
  const std::string where = MainLog != nullptr && MainLog->Opened()
                                ? "see the log " + MainLog->FileName() + "."
                                : "no log could be written.";
  ReportMessage(failures > 0 ? mlError : mlWarning,
                "Finished with " + std::to_string(failures) + " failure" +
                    PluralSuffix(failures) + " and " + std::to_string(warnings) + " warning" +
                    PluralSuffix(warnings) + "; " + where,
                {});
}

bool ConsoleCtrlHandler(uint32_t ctrlType) {
  MainLogAdd("Aborted by user.", mlWarning);
  if (ctrlType == static_cast<uint32_t>(platform::ConsoleEvent::CtrlC)) {
    TerminateChildProcess();
    CancelFTPSync();
    return true;
  }
  // The session ends or the program is asked to stop: the archiver goes too, the log is closed
  // properly, and the run ends.
  TerminateChildProcess();
  NoteFailure();
  ReportOutcome();
  FinishMainLogForExit();
  platform::ExitProcessNow(ExitCodeTellsOutcome ? OutcomeExitCode() : 0);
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
  delete runningScripts;
  runningScripts = nullptr;
}

int RunMainSequence(int argc, const char* const* argv) {
  RegisterParam("Output", "Output foder for backup (i.e. D:\\backup\\)", SetOutputFolder);
  RegisterParam("Input", "Input script (i.e. weekly.txt)", RunInputScript);
  RegisterParam("Hide", "Hide all console windows", SetHideConsole);
  InitializeLog();
  RegisterParam("ExitCode", "Exit code tells the outcome: 1 failed, 3 warnings, 0 fine",
                SetExitCodeMode);
  ReadEnvironment();
  // Windows hands over the whole line, as the parser reads it; POSIX only argv.
  std::string commandLine;
  std::vector<size_t> lost;
  if (platform::WholeCommandLine(commandLine, lost)) {
    ReadCommandLine(commandLine, lost);
  } else {
    ReadCommandLine(argc, argv);
  }
  if (argc <= 1) {
    Warning("No parameter specified. (Quorvel.exe -Output=D:\\backup\\ -Input=weekly.txt");
    ShowParams();
  }
  ReportOutcome();
  CloseMainLog();
  return ExitCodeTellsOutcome ? OutcomeExitCode() : 0;
}

// ---- The script interpreter ----

void ParseConfiguration(const std::string& scriptFile, const std::string& backupFolder) {
  const std::string shown = MaskURLPasswords(scriptFile, kPasswordMask);
  MainLogAdd("ParseConfiguration: " + shown, mlInformation);
  // No script is read from an address; the file layer's report would show its password.
  if (shown != scriptFile) {
    Warning("Script %1 is not run: it is an address, not a file.", {shown});
    NoteFailure();
    return;
  }
  if (static_cast<int>(RunningScripts().size()) >= kMaxScriptDepth) {
    Warning("Script %1 is not run: scripts use each other more than %2 levels deep.",
            {scriptFile, std::to_string(kMaxScriptDepth)});
    NoteWarning();
    return;
  }
  const std::string completed = CompletePath(scriptFile);
  const std::string real = platform::RealPath(completed);
  const std::string identity = real.empty() ? completed : real;
  const auto& running = RunningScripts();
  if (std::find(running.begin(), running.end(), identity) != running.end()) {
    Warning("Script %1 is not run: it is running already, and running it again from within "
            "itself would never end.",
            {scriptFile});
    NoteWarning();
    return;
  }
  const RunningScriptScope scope(identity);
  TConfigurationFile configuration(scriptFile, backupFolder);
  if (!configuration.Parse()) NoteFailure();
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
  const std::string masked = MaskURLPasswords(line, kPasswordMask);
  size_t rest = 0;
  if (!BeginsWithPasswordWord(masked, &rest)) return masked;
  if (rest < masked.size() && (masked[rest] == ' ' || masked[rest] == '\t' || masked[rest] == '=')) {
    ++rest;
  }
  if (rest >= masked.size()) return masked;
  return masked.substr(0, rest) + kPasswordMask;
}

std::string ShownCommandWord(const std::string& upperCaseWord) {
  size_t letters = 0;
  while (letters < upperCaseWord.size() && IsLetter(upperCaseWord[letters])) ++letters;
  // A password written against its command word ("Passwordsecret") is no word to show.
  if (letters > 8 && BeginsWithPasswordWord(upperCaseWord)) letters = 8;
  if (letters == upperCaseWord.size()) return upperCaseWord;
  return upperCaseWord.substr(0, letters) + Ellipsis();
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
    case cmPassword: SetPassword(argument); break;
    case cmWindow:
      WindowMode = TextToIntValue(argument, false, 0, DefaultWindowMode(), 99, 1, nullptr);
      break;
    case cmInclude: AddInclude(argument); break;
    case cmExclude: AddExclude("-x!", argument); break;
    case cmListexclude: AddExclude("-x@", argument); break;
    case cmPack: Pack(); break;
    case cmStop: Stop(); break;
    case cmCopy: Copy(argument); break;
    case cmCopyfile: break;
    default:
      if (!line.empty() && line[0] != '#') {
        Warning("Unknown command %1.", {ShownCommandWord(command)});
        NoteWarning();
      }
      break;
  }
}

void TConfigurationFile::LineDropped(int64_t /*lineNumber*/, const std::string& rawLine) {
  NoteWarning();
  if (BeginsWithPasswordWord(rawLine)) PasswordUnusable = true;
  if (BeginsWithSelectionWord(rawLine)) SelectionUnusable = true;
}

void TConfigurationFile::SetPassword(const std::string& argument) {
  const std::string value = ReplaceEnv(ReplaceEnv(argument, EnvironmentPairs));
  // The archiver reads the password up to the line end, so it would encrypt with a part of it.
  if (value.find_first_of("\r\n") != std::string::npos) {
    Warning("The password in %1 holds a line break and is not used; this script packs nothing "
            "until a valid Password line.",
            {ScriptFileName});
    PasswordUnusable = true;
    NoteWarning();
    return;
  }
  const std::string reference = FirstReference(value);
  if (!reference.empty()) {
    // Named only as the script wrote it: a reference inside a named value's text is part of
    // that value.
    const std::string named = argument.find(reference) != std::string::npos ? reference : "";
    Warning("The password in %1 holds a reference " + std::string(named.empty() ? "" : "%2 ") +
                "that no named value or environment variable resolves; it is used as written.",
            {ScriptFileName, named});
    NoteWarning();
  }
  Password = Quoted(value);
  PasswordUnusable = false;
}

namespace {

// An argument with a double quote would end the archiver's quoting and become several words.
bool ArchiverArgumentFits(const std::string& word, const std::string& value) {
  if (FitsArchiverWord(value)) return true;
  Warning(word + " argument %1 holds a double quote and is not used.",
          {MaskURLPasswords(value, kPasswordMask)});
  NoteWarning();
  return false;
}

}  // namespace

void TConfigurationFile::AddInclude(const std::string& argument) {
  const std::string value = ReplaceEnv(ReplaceEnv(argument, EnvironmentPairs));
  if (ArchiverArgumentFits("Include", value)) {
    Includes.push_back(NotASwitch(value));
  } else {
    SelectionUnusable = true;
  }
}

void TConfigurationFile::AddExclude(const std::string& word, const std::string& argument) {
  const std::string value = ReplaceEnv(ReplaceEnv(argument, EnvironmentPairs));
  if (ArchiverArgumentFits(word == "-x!" ? "Exclude" : "Listexclude", value)) {
    Excludes.push_back(word + Quoted(value));
  } else {
    SelectionUnusable = true;
  }
}

void TConfigurationFile::Copy(const std::string& argument) {
  if (IsFtpAddress(argument)) {
    if (ArchiveUnusable) {
      Warning("Archive %1 was not made: it is not uploaded.", {ArchiveFileName});
      // An unusable archive that could not be removed must not reach the server.
      if (FileExists(ArchiveFileName)) {
        NoteFailure();
        return;
      }
    }
    CopyToServer(argument);
  } else {
    CopyToFolder(argument);
  }
}

void TConfigurationFile::CopyToFolder(const std::string& folder) {
  if (ArchiveUnusable) {
    Warning("Archive %1 was not made: it is not copied.", {ArchiveFileName});
    NoteFailure();
    return;
  }
  const std::string target = CompleteAsWritten(folder) + ExtractFileName(ArchiveFileName);
  // The target is shown in a message of our own: a mistyped FTP address must not show its
  // password in the file layer's error.
  if (!DirExists(ExtractPath(target))) {
    Warning("Archive %1 is not copied: the folder %2 does not exist.",
            {ArchiveFileName, MaskURLPasswords(ExtractPath(target), kPasswordMask)});
    NoteFailure();
    return;
  }
  MainLogAdd("Copy file " + Quoted(ArchiveFileName) + " to " + Quoted(target), mlDebug);
  TTransferJournal journal(UserDataFolder());
  std::string error;
  if (!journal.Start(error) || !CopyFileReplacing(ArchiveFileName, target, journal, error)) {
    ReportError(error);
    NoteFailure();
  }
}

void TConfigurationFile::CopyToServer(const std::string& address) {
  const TURL url(address);
  TFTPClient client;
  client.Configure(url);
  TSyncFTPReport report;
  if (SyncFTP(BackupFolder, url.Path(), client, TSyncPolicy(), MainLog, tgUpload, false,
              &report)) {
    if (report.FailedAttempts > 0 || report.Warnings > 0) NoteWarning();
    return;
  }
  NoteFailure();
  ReportError("Copy to " + MaskURLPasswords(address, kPasswordMask) + " failed: " +
              report.LastError);
}

// ---- Packing ----

std::string NotASwitch(const std::string& name) {
  if (name.empty() || IsCompletePath(name) || (name[0] != '-' && name[0] != '@')) return name;
  return std::string(".") + platform::PathDelimiter() + name;
}

bool FitsArchiverWord(const std::string& text) { return text.find('"') == std::string::npos; }

std::string IncludeWord(const std::string& include) {
  if (include.empty() || HasWildcard(include)) return Quoted(include);
  return "-ir-!" + Quoted(include);
}

TPackCommand BuildPackCommand(const std::string& archiverPath, int32_t compression,
                              const std::string& password, const std::string& archiveFileName,
                              const TArrayOfString& includes, const TArrayOfString& excludes) {
  TPackCommand command;
  command.CommandLine = Quoted(archiverPath) + " -mmt=off a -mx=" + std::to_string(compression) +
                        " -r -mhe=on";
  if (!password.empty() && password != "\"\"") {
    // The archiver reads a password given as a bare -p from its standard input, so the
    // password never shows in the process list.
    command.CommandLine += " -p";
    const std::string plain = Unquoted(password);
    command.StandardInput = plain + "\n" + plain + "\n";
  }
  command.CommandLine += " " + Quoted(archiveFileName) + " ";
  for (const std::string& include : includes) command.CommandLine += IncludeWord(include) + " ";
  for (const std::string& exclude : excludes) command.CommandLine += exclude + " ";
  return command;
}

std::string OutputFolderExclusion(const std::string& outputFolder, const std::string& workFolder,
                                  const TArrayOfString& includes) {
  if (outputFolder.empty()) return {};
  const std::string output = NormalPath(outputFolder);
  std::vector<TIncludeScope> scopes;
  if (includes.empty()) scopes.push_back({NormalPath(workFolder), NormalPath(workFolder)});
  for (const std::string& include : includes) {
    if (!include.empty()) scopes.push_back(ScopeOfInclude(include, workFolder));
  }
  for (const TIncludeScope& scope : scopes) {
    if (!IsWithin(output, scope.Covered) || !IsWithin(output, scope.Prefix) ||
        ComparedForm(output) == ComparedForm(scope.Prefix)) {
      continue;
    }
    const bool root = !scope.Prefix.empty() && IsDelimiter(scope.Prefix.back());
    // "-xr-!" matches the one entry of that path; "-x!" would also drop folders of the same
    // name deeper down.
    return "-xr-!" + Quoted(output.substr(scope.Prefix.size() + (root ? 0 : 1)));
  }
  return {};
}

bool ArchiverReportsNoFile(const TArrayOfString& outputLines) {
  bool told = false;
  int64_t files = 0;
  for (const std::string& line : outputLines) {
    if (line.starts_with("Add new data to archive:") ||
        line.starts_with("Keep old data in archive:")) {
      told = true;
      files += FilesOfLine(line);
    }
  }
  return told && files == 0;
}

bool TConfigurationFile::PackRefused(bool selectionUnusable) {
  if (selectionUnusable) {
    Warning("Archive %1 is not packed: an Include or Exclude line of its script could not be "
            "used.",
            {ArchiveFileName});
    NoteFailure();
    return true;
  }
  if (PasswordUnusable) {
    Warning("Archive %1 is not packed: the password of its script could not be used.",
            {ArchiveFileName});
    NoteFailure();
    return true;
  }
  if (!FitsArchiverWord(ArchiveFileName)) {
    Warning("Archive %1 is not packed: its name holds a double quote.", {ArchiveFileName});
    NoteFailure();
    return true;
  }
  return false;
}

void TConfigurationFile::WarnAboutMissingSources(const TArrayOfString& includes) {
  for (const std::string& include : includes) {
    if (HasWildcard(include)) continue;
    if (!include.empty() && platform::PathExists(CompleteAsWritten(include))) continue;
    const std::string shown = MaskURLPasswords(include, kPasswordMask);
    if (IsCompletePath(include)) {
      Warning("Include %1 does not exist.", {shown});
    } else {
      Warning("Include %1 does not exist in the work folder %2.", {shown, WorkFolder()});
    }
    NoteWarning();
  }
}

void TConfigurationFile::Pack() {
  TArrayOfString includes;
  TArrayOfString excludes;
  includes.swap(Includes);
  excludes.swap(Excludes);
  const bool selectionUnusable = std::exchange(SelectionUnusable, false);
  if (PackRefused(selectionUnusable)) return;
  uint32_t error = 0;
  platform::CreateFolder(BackupFolder, error);  // the archiver reports a folder that won't do
  WarnAboutMissingSources(includes);
  const std::string exclusion = OutputFolderExclusion(OutputFolder, WorkFolder(), includes);
  if (!exclusion.empty()) excludes.push_back(exclusion);
  const TPackCommand command = BuildPackCommand(ArchiverPath, Compression, Password,
                                                NotASwitch(ArchiveFileName), includes, excludes);
  const bool withPassword = !command.StandardInput.empty();
  TArrayOfString output;
  const platform::OutputLineHandler onOutput = [&output](const std::string& line) {
    if (output.size() < 1000) output.push_back(line);
  };
  const int32_t exitCode = RunProcess(
      command.CommandLine, WorkFolder(), static_cast<uint16_t>(WindowMode),
      MaskURLPasswords(command.CommandLine, kPasswordMask),
      withPassword ? &command.StandardInput : nullptr, &onOutput);
  FinishPack(exitCode, LastProcessInterrupted(), ArchiverReportsNoFile(output));
}

void TConfigurationFile::FinishPack(int32_t exitCode, bool interrupted, bool holdsNoFile) {
  if (exitCode != 0) Warning("%1 exit code is %2!", {ArchiveFileName, std::to_string(exitCode)});
  ArchiveUnusable = false;
  if (interrupted) {
    // Exit code 1 is also the archiver's "complete, with warnings": an interrupted archive must
    // not pass for one.
    Warning("Archive %1 was interrupted and is removed.", {ArchiveFileName});
    if (FileExists(ArchiveFileName)) FileDelete(ArchiveFileName);
    ArchiveUnusable = true;
    NoteFailure();
    return;
  }
  if (exitCode == 1) NoteWarning();
  if (exitCode != 0 && exitCode != 1) NoteFailure();
  if (holdsNoFile && FileExists(ArchiveFileName)) {
    // An empty archive would replace the last good copy wherever it is copied or uploaded.
    Warning("Archive %1 holds no file and is removed.", {ArchiveFileName});
    FileDelete(ArchiveFileName);
    ArchiveUnusable = true;
    NoteWarning();
  }
}
