// Quorvel: runs backup scripts that pack files with 7-Zip, copy and upload the archives, and
// log everything.
#include "system/uStartup.h"
#include "uBackupRun.h"
#include "uConsoleReport.h"

int main(int argc, char** argv) {
  // What the lower layers report reaches the console and the log from the first step on.
  const TScopedConsoleReport report;
  StartUpUnits(argc > 0 ? argv[0] : "");
  const int exitCode = RunMainSequence(argc, argv);
  ShutDownUnits();
  return exitCode;
}
