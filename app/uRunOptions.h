// The options of one backup run: what the command line's Output, Hide and ExitCode parameters
// and the named values of Environment.ini set, in one value the run passes down.
#pragma once

#include <cstdint>
#include <string>

#include "diag/uTypes.h"

struct TRunOptions {
  // Folder names end with the separator; empty until an output folder is set.
  std::string OutputFolder;
  // The dated backup folder under OutputFolder that the next Input script writes into.
  std::string BackupFolder;
  bool HideWindows = false;
  // The exit code tells the outcome (1 failed, 3 warnings).
  bool ExitCodeTellsOutcome = false;
  // Named values of Environment.ini, in file order; the first of a name wins.
  TStringPairs EnvironmentPairs;
  // An address given as the output folder, masked; the run then does nothing.
  std::string RefusedOutput;
};

// An address as the output folder would make local folders named after it, its password
// included (S6): it is refused (noted in RefusedOutput) and true is returned.
bool RefuseAddressAsOutput(TRunOptions& options, const std::string& value);

// A relative output folder is completed against the work folder, once; the backup folder is
// named after the current date and time ("BackupDir: ..." is logged). An address is refused.
void SetOutputFolder(TRunOptions& options, const std::string& value);
// Hide and ExitCode: any value but "0" turns them on.
void SetHideConsole(TRunOptions& options, const std::string& value);
void SetExitCodeMode(TRunOptions& options, const std::string& value);
// Reads the named values of the Environment section of fileName (when it exists); an
// "output" key sets the output folder. False when the file exists but could not be read.
bool ReadEnvironment(TRunOptions& options, const std::string& fileName);
// The archiver's default show-window code: hidden (0) or minimised and inactive (7).
int32_t DefaultWindowMode(const TRunOptions& options);
