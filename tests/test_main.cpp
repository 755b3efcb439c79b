// The test program starts and stops the units exactly as the real program does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ChildHelpers.h"
#include "platform/Signals.h"
#include "system/uStartup.h"
#include "uConsoleReport.h"

int main(int argc, char** argv) {
  // The helper of the tests that press Ctrl+C in the console of a program they started
  // (testsupport::BackgroundProgram on Windows): it has to leave its own console to do that.
  constexpr const char* kCtrlC = "--send-ctrl-c=";
  if (argc == 2 && std::strncmp(argv[1], kCtrlC, std::strlen(kCtrlC)) == 0) {
    const auto id = static_cast<platform::ProcessId>(std::atol(argv[1] + std::strlen(kCtrlC)));
    return platform::SendConsoleEventTo(id, platform::ConsoleEvent::CtrlC) ? 0 : 1;
  }
  int helperCode = 0;
  if (testsupport::RunHelperRole(argc, argv, helperCode)) return helperCode;
  testing::InitGoogleTest(&argc, argv);
  // The program's console report: tests of the lower layers see what the program shows.
  const TScopedConsoleReport report;
  StartUpUnits(argv[0]);
  const int result = RUN_ALL_TESTS();
  ShutDownUnits();
  return result;
}
