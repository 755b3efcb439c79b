// Quorvel: runs backup scripts that pack files with 7-Zip, copy and upload the archives, and
// log everything.
#include "system/uStartup.h"
#include "uPack.h"

int main(int argc, char** argv) {
  StartUpUnits(argc > 0 ? argv[0] : "");
  StartUpBackupRun();
  const int exitCode = RunMainSequence(argc, argv);
  ShutDownBackupRun();
  ShutDownUnits();
  return exitCode;
}
