#include "system/uStartup.h"

#include "diag/uTypes.h"
#include "platform/FtpTransport.h"
#include "platform/Locale.h"
#include "text/uCharTable.h"
#include "text/uOutputFormat.h"
#include "text/uSorts.h"

void StartUpUnits(const char* programPath) {
  (void)programPath;
  platform::InitProcessLocale();
  // The FTP library sets itself up once, before any other thread could use it.
  platform::InitFtpTransport();
  // Level names: the log and the Log parameter's description are built from them.
  InitMessageLevelNames();
  // Regional snapshot, then the character table of the evaluator.
  LoadRegionalSnapshot();
  InitCharTable();
}

void ShutDownUnits() {
  ReleaseMergeBuffer();
  ReleaseRegionalSnapshot();
  ReleaseMessageLevelNames();
  platform::ShutDownFtpTransport();
}
