// The backup run: the program's parameters Output, Input, Hide and ExitCode, the process-wide
// state of a run, and the interpreter of backup scripts with its commands (packing with 7-Zip,
// copying the archive to a folder or the backup folder to an FTP server, running another
// script, stopping).
#pragma once

#include <cstdint>
#include <string>

#include "diag/uTypes.h"
#include "files/uFileLineReader.h"
#include "platform/Console.h"
#include "system/uEnumReader.h"

// Script commands; a command word is a name without its "cm" prefix, in any letter case.
enum TCommand : uint8_t {
  cmUse,
  cmCompression,
  cmPassword,
  cmWindow,
  cmInclude,
  cmExclude,
  cmListexclude,
  cmPack,
  cmStop,
  cmCopy,
  cmCopyfile,
};
inline constexpr const char* kCommandIdentifiers[] = {
    "cmUse",         "cmCompression", "cmPassword", "cmWindow", "cmInclude", "cmExclude",
    "cmListexclude", "cmPack",        "cmStop",     "cmCopy",   "cmCopyfile"};

// Stands for a password in every logged line.
inline constexpr const char* kPasswordMask = "*****";
// Scripts using scripts deeper than this are refused, so a chain of scripts always ends.
inline constexpr int kMaxScriptDepth = 32;

// Process-wide state of the run; folder names end with the separator.
extern std::string OutputFolder;
extern std::string BackupFolder;
extern bool HideWindows;
// Set by the ExitCode parameter: the exit code tells the outcome (1 failed, 3 warnings).
extern bool ExitCodeTellsOutcome;
extern TStringPairs EnvironmentPairs;
extern TEnumReader* CommandReader;
extern std::string ArchiverPath;

// Module start-up and shut-down: the console control handler, the command reader, the archiver.
void StartUpBackupRun();
void ShutDownBackupRun();

// Parameter handlers.
// A relative output folder is completed against the work folder, once.
void SetOutputFolder(const std::string& value);
// Creates the dated backup folder (a new one, never one that exists) and runs the script.
void RunInputScript(const std::string& value);
void SetHideConsole(const std::string& value);
void SetExitCodeMode(const std::string& value);
// Named values of Environment.ini; its "output" keys set the output folder.
void ReadEnvironment();
// The archiver's default show-window code: hidden (0) or minimised and inactive (7).
int32_t DefaultWindowMode();
// The program's console window; a terminal has none the program could hide, so none on POSIX.
platform::WindowId FindConsoleWindow();
void HideConsoleWindow();
// Ctrl+C (0) ends the running archiver; closing the console (2) also ends the program.
bool ConsoleCtrlHandler(uint32_t ctrlType);
// When failures or warnings were noted: one console line with their numbers and the log's name.
void ReportOutcome();

// The program's main sequence; returns the exit code (0 unless ExitCode asks for the outcome).
int RunMainSequence(int argc, const char* const* argv);

// The interpreter of one script file.
class TConfigurationFile : public TFileLineReader {
 public:
  TConfigurationFile(const std::string& scriptFile, const std::string& backupFolder);

  std::string ArchiveFileName;
  std::string BackupFolder;
  std::string ScriptFileName;
  int32_t Compression = 3;
  std::string Password;
  int32_t WindowMode;
  // Include arguments since the last Pack, each one archiver word as it is passed.
  TArrayOfString Includes;
  // Exclude switches since the last Pack, each with its quoted argument ("-x!\"*.tmp\"").
  TArrayOfString Excludes;
  // A Password line could not be used: Packs are refused until a valid Password line, so no
  // archive is made without the password that was asked for.
  bool PasswordUnusable = false;
  // An Include, Exclude or Listexclude line since the last Pack could not be used: that Pack is
  // refused, as its archive would hold other files than the script names (without its Includes,
  // the whole work folder).
  bool SelectionUnusable = false;
  // The last Pack was interrupted or made no usable archive, which was removed: Copy does not
  // copy or upload it.
  bool ArchiveUnusable = false;

  void Pack();

 protected:
  void ParseLine(const std::string& line) override { ParseConfigurationLine(line); }
  void LineDropped(int64_t lineNumber, const std::string& rawLine) override;

 private:
  void ParseConfigurationLine(const std::string& line);
  void SetPassword(const std::string& argument);
  void AddInclude(const std::string& argument);
  void AddExclude(const std::string& word, const std::string& argument);
  void Copy(const std::string& argument);
  void CopyToFolder(const std::string& folder);
  // Uploads the backup folder to the server of an FTP address.
  void CopyToServer(const std::string& address);
  bool PackRefused(bool selectionUnusable);
  void WarnAboutMissingSources(const TArrayOfString& includes);
  void FinishPack(int32_t exitCode, bool interrupted, bool holdsNoFile);
};

void ParseConfiguration(const std::string& scriptFile, const std::string& backupFolder);
// Named values, then process environment variables, replaced; the result in double quotes.
std::string SubstituteArgument(const std::string& argument);
// A script line as it may be logged: a Password argument and every FTP password masked,
// whatever separates them from the rest.
std::string MaskedScriptLine(const std::string& line);
// An unknown command word as a warning shows it: up to its first character that is not a
// letter, followed by "..." (an ellipsis) when it was cut, so no argument rides along.
std::string ShownCommandWord(const std::string& upperCaseWord);

// The archiver's command line as the backup run builds it. The password never appears in it:
// "-p" without a value makes the archiver read the password from its standard input.
struct TPackCommand {
  std::string CommandLine;
  std::string StandardInput;  // the password lines, or empty
};
TPackCommand BuildPackCommand(const std::string& archiverPath, int32_t compression,
                              const std::string& password, const std::string& archiveFileName,
                              const TArrayOfString& includes, const TArrayOfString& excludes);
// A relative name that begins with "-" or "@" written as "./-name": the same file, but no
// switch or list file for the archiver.
std::string NotASwitch(const std::string& name);
// The archiver's word for one include. A name without wildcards means that one file or folder
// (with its tree), but under the -r of the command line the archiver would take its last part
// for a pattern and add every entry of that name in all folders below: such a name goes in an
// include switch with recursion off ("-ir-!name"). A pattern, or an empty name, stays a word of
// its own.
std::string IncludeWord(const std::string& include);
// Whether a text can be one quoted word of the archiver's command line: a double quote inside
// would end the quoting and split it into several words.
bool FitsArchiverWord(const std::string& text);
// The exclusion that keeps the output folder out of a Pack of includes (none: the work folder)
// when it lies within them, anchored to that one folder; empty when it needs none.
std::string OutputFolderExclusion(const std::string& outputFolder, const std::string& workFolder,
                                  const TArrayOfString& includes);
// Whether the archiver's output lines say that the archive holds no file at all (folders do
// not count); false when they do not tell.
bool ArchiverReportsNoFile(const TArrayOfString& outputLines);
