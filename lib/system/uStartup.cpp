#include "system/uStartup.h"

#include "data/uProjectInfo.h"
#include "diag/uLog.h"
#include "diag/uTypes.h"
#include "eval/uDParser.h"
#include "eval/uEloFunctions.h"
#include "eval/uGoniometricFunctions.h"
#include "eval/uLogicFunctions.h"
#include "eval/uMathFunctions.h"
#include "eval/uNamespace.h"
#include "eval/uPhysicsFunctions.h"
#include "eval/uStatisticsFunctions.h"
#include "files/uCharset.h"
#include "files/uDIniFile.h"
#include "files/uFile.h"
#include "files/uFiles.h"
#include "platform/Console.h"
#include "platform/FtpTransport.h"
#include "platform/Locale.h"
#include "platform/Registry.h"
#include "system/uParams.h"
#include "text/uCharTable.h"
#include "text/uOutputFormat.h"
#include "text/uSorts.h"

namespace {

// The function libraries fill the evaluator's namespace, arithmetic first.
void InitEvaluatorFunctions() {
  InitMathFunctions();
  InitLogicFunctions();
  InitGoniometricFunctions();
  InitStatisticsFunctions();
  InitPhysicsFunctions();
  InitEloFunctions();
}

}  // namespace

void StartUpUnits(const char* programPath) {
  // Before anything opens a file.
  platform::PrepareConsoleStreams();
  platform::InitProcessLocale();
  InitAnsiCodePage();
  // The FTP library sets itself up once, before any other thread could use it.
  platform::InitFtpTransport();
  // Level names: the log and the Log parameter's description are built from them.
  InitMessageLevelNames();
  // File-mode names of the file layer's traces.
  InitFileModeNames();
  // The program's folders, named after its project information.
  InitProjectInfoKeyNames();
  InitPaths(programPath != nullptr ? programPath : "");
  InitProgramFolders(ProjectInfo(piCompanyName), ProjectInfo(piInternalName));
  // The registry of POSIX is a file of the per-user data folder.
  platform::SetRegistryFileReader(ReadRegistryFile, RegistryFileName);
  // Regional snapshot, then the character table of the evaluator.
  LoadRegionalSnapshot();
  InitCharTable();
  InitEvaluatorFunctions();
}

void ShutDownUnits() {
  CloseMainLog();
  ReleaseParams();
  ReleaseParseTree();
  ReleaseNamespace();
  ReleaseMergeBuffer();
  ReleaseRegionalSnapshot();
  platform::SetRegistryFileReader(nullptr, nullptr);
  ReleasePaths();
  ReleaseProjectInfo();
  ReleaseFileModeNames();
  ReleaseMessageLevelNames();
  platform::ShutDownFtpTransport();
  ReleaseAnsiCodePage();
}
