#include "uRunOptions.h"

#include <cmath>

#include "diag/uLog.h"
#include "files/uDIniFile.h"
#include "files/uFiles.h"
#include "net/uURL.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "text/uOutputFormat.h"
#include "text/uStrings.h"
#include "uMasking.h"

bool RefuseAddressAsOutput(TRunOptions& options, const std::string& value) {
  if (!IsAddress(value)) return false;
  options.RefusedOutput = MaskURLPasswords(value, kPasswordMask);
  return true;
}

void SetOutputFolder(TRunOptions& options, const std::string& value) {
  if (RefuseAddressAsOutput(options, value)) return;
  // Completed once: Pack, the listing, Copy to a folder and the upload all mean one folder.
  options.OutputFolder = value.empty() ? "" : WithTrailingBackslash(CompleteAsWritten(value));
  const platform::TDateTime now = platform::NowLocal();
  const double day = std::trunc(now);
  options.BackupFolder = options.OutputFolder + DateToText(day, osPlain) + "_" +
                         Replaced(TimeToText(now - day, 0, osPlain), ":", "_") +
                         platform::PathDelimiter();
  MainLogAdd("BackupDir: " + options.BackupFolder, mlInformation);
}

void SetHideConsole(TRunOptions& options, const std::string& value) {
  options.HideWindows = value != "0";
}

void SetExitCodeMode(TRunOptions& options, const std::string& value) {
  options.ExitCodeTellsOutcome = value != "0";
}

bool ReadEnvironment(TRunOptions& options, const std::string& fileName) {
  if (!FileExists(fileName)) return true;
  TDIniFile ini(fileName);
  const TIniSection* section = ini.GetSection("Environment");
  if (section == nullptr) return !ini.Unreadable;
  for (int32_t i = 0; i < section->KeyCount; ++i) {
    const TStringPair& pair = section->Keys[static_cast<size_t>(i)];
    options.EnvironmentPairs.push_back(pair);
    if (LowerCase(pair.Name) == "output") SetOutputFolder(options, pair.Value);
  }
  return true;
}

int32_t DefaultWindowMode(const TRunOptions& options) {
  return options.HideWindows ? 0 : 7;
}
