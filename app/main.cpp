// Quorvel: runs backup scripts that pack files with 7-Zip, copy and upload the archives, and
// log everything.
#include "diag/uLog.h"
#include "diag/uMsg.h"
#include "system/uParams.h"
#include "system/uStartup.h"

int main(int argc, char** argv) {
  StartUpUnits(argc > 0 ? argv[0] : "");
  InitializeLog();
  ReadCommandLine(argc, argv);
  if (argc <= 1) {
    Warning("No parameter specified. (Quorvel.exe -Output=D:\\backup\\ -Input=weekly.txt");
    ShowParams();
  }
  CloseMainLog();
  ShutDownUnits();
  return 0;
}
