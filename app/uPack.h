// The backup run: the program's parameters Output, Input and Hide, the process-wide state of a
// run, and the interpreter of backup scripts with its commands (packing with 7-Zip, copying the
// archive to a folder or the backup folder to an FTP server, running another script, stopping).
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
// Scripts using scripts deeper than this are refused, so a script that uses itself ends.
inline constexpr int kMaxScriptDepth = 32;

// Process-wide state of the run; folder names end with the separator.
extern std::string OutputFolder;
extern std::string BackupFolder;
extern bool HideWindows;
extern TStringPairs EnvironmentPairs;
extern TEnumReader* CommandReader;
extern std::string ArchiverPath;

// Module start-up and shut-down: the console control handler, the command reader, the archiver.
void StartUpBackupRun();
void ShutDownBackupRun();

// Parameter handlers.
void SetOutputFolder(const std::string& value);
void RunInputScript(const std::string& value);
void SetHideConsole(const std::string& value);
// Named values of Environment.ini; its "output" keys set the output folder.
void ReadEnvironment();
// The archiver's default show-window code: hidden (0) or minimised and inactive (7).
int32_t DefaultWindowMode();
// The program's console window; a terminal has none the program could hide, so none on POSIX.
platform::WindowId FindConsoleWindow();
void HideConsoleWindow();
// Ctrl+C (0) ends the running archiver; closing the console (2) also ends the program.
bool ConsoleCtrlHandler(uint32_t ctrlType);

// The program's main sequence; returns the exit code, always 0.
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
  std::string Includes;
  std::string Excludes;

  void Pack();

 protected:
  void ParseLine(const std::string& line) override { ParseConfigurationLine(line); }

 private:
  void ParseConfigurationLine(const std::string& line);
  void Copy(const std::string& argument);
  void CopyToFolder(const std::string& folder);
  // Uploads the backup folder to the server of an FTP address.
  void CopyToServer(const std::string& address);
};

void ParseConfiguration(const std::string& scriptFile, const std::string& backupFolder);
// Named values, then process environment variables, replaced; the result in double quotes.
std::string SubstituteArgument(const std::string& argument);
// A script line as it may be logged: a Password argument and an FTP password masked.
std::string MaskedScriptLine(const std::string& line);

// The archiver's command line as the backup run builds it. The password never appears in it:
// "-p" without a value makes the archiver read the password from its standard input.
struct TPackCommand {
  std::string CommandLine;
  std::string StandardInput;  // the password lines, or empty
};
TPackCommand BuildPackCommand(const std::string& archiverPath, int32_t compression,
                              const std::string& password, const std::string& archiveFileName,
                              const std::string& includes, const std::string& excludes);
