// The test program starts and stops the units exactly as the real program does.
#include <gtest/gtest.h>

#include "system/uStartup.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartUpUnits(argv[0]);
  const int result = RUN_ALL_TESTS();
  ShutDownUnits();
  return result;
}
