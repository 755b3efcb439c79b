#include "system/uStartup.h"

#include "data/uProjectInfo.h"
#include "diag/uLog.h"
#include "diag/uTypes.h"
#include "files/uCharset.h"
#include "files/uFile.h"
#include "files/uFiles.h"
#include "platform/Locale.h"
#include "system/uParams.h"
#include "text/uCharTable.h"
#include "text/uOutputFormat.h"
#include "text/uSorts.h"

void StartUpUnits(const char* programPath) {
  platform::InitProcessLocale();
  InitAnsiCodePage();
  // Level names: the log and the Log parameter's description are built from them.
  InitMessageLevelNames();
  // File-mode names of the file layer's traces.
  InitFileModeNames();
  // The program's folders, named after its project information.
  InitProjectInfoKeyNames();
  InitPaths(programPath != nullptr ? programPath : "");
  // Regional snapshot, then the character table of the evaluator.
  LoadRegionalSnapshot();
  InitCharTable();
}

void ShutDownUnits() {
  CloseMainLog();
  ReleaseParams();
  ReleaseMergeBuffer();
  ReleaseRegionalSnapshot();
  ReleasePaths();
  ReleaseProjectInfo();
  ReleaseFileModeNames();
  ReleaseMessageLevelNames();
  ReleaseAnsiCodePage();
}
