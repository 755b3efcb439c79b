#include "uPack.h"

#include <algorithm>
#include <utility>

#include "diag/uLog.h"
#include "diag/uMsg.h"
#include "eval/uInputFormat.h"
#include "files/uCharset.h"
#include "files/uFiles.h"
#include "files/uPaths.h"
#include "net/uURL.h"
#include "platform/Console.h"
#include "platform/Dir.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "system/uExtProcess.h"
#include "text/uOutputFormat.h"
#include "text/uStrings.h"
#include "uArchiver.h"
#include "uIncludes.h"
#include "uMasking.h"
#include "uRunContext.h"

namespace {

class RunningScriptScope {
 public:
  RunningScriptScope(std::vector<std::string>& running, const std::string& identity)
      : running_(running) {
    running_.push_back(identity);
  }
  ~RunningScriptScope() { running_.pop_back(); }
  RunningScriptScope(const RunningScriptScope&) = delete;
  RunningScriptScope& operator=(const RunningScriptScope&) = delete;

 private:
  std::vector<std::string>& running_;
};

// The command word ends at the first blank or tab; the argument is the rest after it.
void SplitScriptLine(const std::string& line, std::string& word, std::string& argument) {
  const size_t separator = line.find_first_of(" \t");
  word = line.substr(0, separator);
  argument = separator == std::string::npos ? "" : line.substr(separator + 1);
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

// The console window of the program; a terminal has none the program could hide.
void HideConsoleWindow(const TRunOptions& options) {
  if (!options.HideWindows) return;
  const platform::WindowId window = platform::FindConsoleWindow();
  if (window != 0) platform::HideWindow(window);
}

// A script's real path, however it was named.
std::string ScriptIdentity(const std::string& scriptFile) {
  const std::string completed = CompletePath(scriptFile);
  const std::string real = platform::RealPath(completed);
  return real.empty() ? completed : real;
}

// The archive a script packs into: named after the script, or numbered as backup folders are
// ("x_0001.7z") when another script of the run packs into that name already, as two scripts of
// one name in different folders would. A script that packs twice keeps its archive; only a Pack
// claims one, so a script that only uses others takes no name from them.
std::string ClaimArchive(TRunContext& run, const std::string& script, const std::string& wanted) {
  const std::string base = DelFileExt(wanted);
  const std::string extension = ExtractFileExt(wanted);
  std::string name = wanted;
  for (int i = 1;; ++i) {
    const auto [owner, claimed] = run.ArchiveScripts.try_emplace(ComparedForm(name), script);
    if (claimed || owner->second == script) break;
    name = base + "_" + PictureToText("0000", i) + extension;
  }
  if (name != wanted) {
    Warning("Scripts %1 and %2 would both pack into %3; %2 packs into %4.",
            {run.ArchiveScripts[ComparedForm(wanted)], script, wanted, name});
    run.Outcome.Note(TRunEvent::ArchiveNameShared);
  }
  return name;
}

// Refuses a script read from an address, too deep a chain of scripts, and a script that has
// run or is running already; true when it may run. identity receives its real path.
bool ScriptMayRun(TRunContext& run, const std::string& scriptFile, std::string& identity) {
  const std::string shown = MaskURLPasswords(scriptFile, kPasswordMask);
  // No script is read from an address; the file layer's report would show its password.
  if (shown != scriptFile) {
    Warning("Script %1 is not run: it is an address, not a file.", {shown});
    run.Outcome.Note(TRunEvent::ScriptIsAddress);
    return false;
  }
  if (static_cast<int>(run.RunningScripts.size()) >= kMaxScriptDepth) {
    Warning("Script %1 is not run: scripts use each other more than %2 levels deep.",
            {scriptFile, std::to_string(kMaxScriptDepth)});
    run.Outcome.Note(TRunEvent::ScriptsTooDeep);
    return false;
  }
  identity = ScriptIdentity(scriptFile);
  const auto& running = run.RunningScripts;
  if (std::find(running.begin(), running.end(), identity) != running.end()) {
    Warning(
        "Script %1 is not run: it is running already, and running it again from within "
        "itself would never end.",
        {scriptFile});
    run.Outcome.Note(TRunEvent::ScriptRepeated);
    return false;
  }
  return !ScriptRanAlready(run, scriptFile);
}

// A blank, tab or no-break space (in the system's code page) ends the text.
bool EndsWithBlank(const std::string& text) {
  if (!text.empty() && (text.back() == ' ' || text.back() == '\t')) return true;
  std::string noBreak = "\xC2\xA0";
  return Utf8ToAnsiInPlace(noBreak) == tsExact && !noBreak.empty() && text.ends_with(noBreak);
}

// An argument with a double quote would end the archiver's quoting and become several words.
bool ArchiverArgumentFits(TOutcome& outcome, const std::string& word, const std::string& value) {
  if (FitsArchiverWord(value)) return true;
  Warning(word + " argument %1 holds a double quote and is not used.",
          {MaskURLPasswords(value, kPasswordMask)});
  outcome.Note(TRunEvent::ArgumentWithQuote);
  return false;
}

}  // namespace

bool ScriptRanAlready(TRunContext& run, const std::string& scriptFile) {
  if (run.ScriptsRun.count(ScriptIdentity(scriptFile)) == 0) return false;
  Warning("Script %1 is not run: it has run already.", {scriptFile});
  run.Outcome.Note(TRunEvent::ScriptRepeated);
  return true;
}

void ParseConfiguration(TRunContext& run, const std::string& scriptFile,
                        const std::string& backupFolder) {
  MainLogAdd("ParseConfiguration: " + MaskURLPasswords(scriptFile, kPasswordMask), mlInformation);
  std::string identity;
  if (!ScriptMayRun(run, scriptFile, identity)) return;
  run.ScriptsRun.insert(identity);
  const RunningScriptScope scope(run.RunningScripts, identity);
  TConfigurationFile configuration(run, scriptFile, backupFolder);
  if (!configuration.Parse()) run.Outcome.Note(TRunEvent::ScriptNotRead);
}

TConfigurationFile::TConfigurationFile(TRunContext& run, const std::string& scriptFile,
                                       const std::string& backupFolder)
    : TFileLineReader(scriptFile),
      ArchiveFileName(backupFolder + DelFileExt(ExtractFileName(scriptFile)) + ".7z"),
      BackupFolder(backupFolder),
      ScriptFileName(CompletePath(scriptFile)),
      WindowMode(DefaultWindowMode(run.Options)),
      run_(run) {
  HideConsoleWindow(run.Options);
}

void TConfigurationFile::ClaimArchiveName() {
  ArchiveFileName = ClaimArchive(run_, ScriptIdentity(ScriptFileName), ArchiveFileName);
}

void TConfigurationFile::Note(TRunEvent event) {
  run_.Outcome.Note(event);
}

std::string ExpandArgument(const TStringPairs& pairs, const std::string& argument) {
  return ReplaceEnv(ReplaceEnv(argument, pairs));
}

std::string SubstituteArgument(const TStringPairs& pairs, const std::string& argument) {
  return Quoted(ExpandArgument(pairs, argument));
}

void TConfigurationFile::ParseConfigurationLine(const std::string& line) {
  MainLogAdd("ParseConfigurationLine: " + MaskedScriptLine(line), mlDebug);
  std::string word, argument;
  SplitScriptLine(line, word, argument);
  const std::string command = UpperCase(word);
  switch (run_.CommandReader->ValueOf(command)) {
    case cmUse:
      WorkFolder() = ExtractPath(ScriptFileName);
      ParseConfiguration(run_, argument, BackupFolder);
      break;
    case cmCompression:
      Compression = TextToIntValue(argument, false, 0, 3, 9, 1, nullptr);
      break;
    case cmPassword:
      SetPassword(argument);
      break;
    case cmWindow:
      WindowMode =
          TextToIntValue(argument, false, 0, DefaultWindowMode(run_.Options), 99, 1, nullptr);
      break;
    case cmInclude:
      AddInclude(argument);
      break;
    case cmExclude:
      AddExclude("-x!", argument);
      break;
    case cmListexclude:
      AddExclude("-x@", argument);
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
      if (!line.empty() && line[0] != '#') {
        Warning("Unknown command %1.", {ShownCommandWord(command)});
        Note(TRunEvent::UnknownCommand);
      }
      break;
  }
}

void TConfigurationFile::LineDropped(int64_t /*lineNumber*/, const std::string& rawLine) {
  Note(TRunEvent::LineUnreadable);
  if (BeginsWithPasswordWord(rawLine)) PasswordUnusable = true;
  if (BeginsWithSelectionWord(rawLine)) SelectionUnusable = true;
}

void TConfigurationFile::CharsetTaken(const std::string& description) {
  MainLogAdd("Charset of " + ScriptFileName + ": " + description, mlInformation);
}

void TConfigurationFile::CharsetUnsupported() {
  ReportMessage(mlError, "Unsupported charset in file %1: the script is not run.", {FileName});
}

void TConfigurationFile::WarnAboutGuessedPassword(const std::string& argument) {
  // Where the code page is UTF-8 both readings are one.
  if (CharsetMarked || Charset != fcUTF8 || AnsiCodePageIsUtf8() || IsAscii(argument)) return;
  Warning(
      "The password in %1 holds characters outside ASCII, and the script, which has no "
      "byte-order mark, was read as UTF-8; save it as UTF-8 with a byte-order mark to make "
      "that certain.",
      {ScriptFileName});
  Note(TRunEvent::PasswordDoubtful);
}

void TConfigurationFile::SetPassword(const std::string& argument) {
  WarnAboutGuessedPassword(argument);
  const std::string value = ExpandArgument(run_.Options.EnvironmentPairs, argument);
  // The archiver reads the password up to the line end, so it would encrypt with a part of it.
  if (value.find_first_of("\r\n") != std::string::npos) {
    Warning(
        "The password in %1 holds a line break and is not used; this script packs nothing "
        "until a valid Password line.",
        {ScriptFileName});
    PasswordUnusable = true;
    Note(TRunEvent::PasswordUnusable);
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
    Note(TRunEvent::PasswordDoubtful);
  }
  WarnOfUnseenPassword(value);
  Password = Quoted(value);
  PasswordUnusable = false;
}

// Used as written, but named: a blank at the end is never seen in the script, and the archive
// then opens only with it; no password at all turns encryption off from here on (S6: the
// password itself is never shown).
void TConfigurationFile::WarnOfUnseenPassword(const std::string& value) {
  if (value.empty()) {
    Warning("A Password line in %1 has no password: the archives the script packs from here on "
            "are not encrypted.",
            {ScriptFileName});
    Note(TRunEvent::PasswordDoubtful);
  } else if (EndsWithBlank(value)) {
    Warning("The password in %1 ends with a blank, tab or no-break space; it is used as written, "
            "so the archive opens only with it.",
            {ScriptFileName});
    Note(TRunEvent::PasswordDoubtful);
  }
}

void TConfigurationFile::AddInclude(const std::string& argument) {
  const std::string value = ExpandArgument(run_.Options.EnvironmentPairs, argument);
  if (ArchiverArgumentFits(run_.Outcome, "Include", value)) {
    Includes.push_back(NotASwitch(value));
  } else {
    SelectionUnusable = true;
  }
}

void TConfigurationFile::AddExclude(const std::string& word, const std::string& argument) {
  const std::string value = ExpandArgument(run_.Options.EnvironmentPairs, argument);
  if (ArchiverArgumentFits(run_.Outcome, word == "-x!" ? "Exclude" : "Listexclude", value)) {
    Excludes.push_back(word + Quoted(value));
  } else {
    SelectionUnusable = true;
  }
}
