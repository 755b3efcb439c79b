// Quorvel: runs backup scripts that pack files with 7-Zip, copy and upload the archives, and
// log everything.
#include "system/uStartup.h"

int main(int argc, char** argv) {
  (void)argc;
  StartUpUnits(argv[0]);
  ShutDownUnits();
  return 0;
}
