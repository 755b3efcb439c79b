#include "uRunOptions.h"

#include <gtest/gtest.h>

TEST(RunOptionsTest, DefaultWindowModeFollowsHide) {
  TRunOptions options;
  EXPECT_EQ(DefaultWindowMode(options), 7);
  SetHideConsole(options, "0");
  EXPECT_FALSE(options.HideWindows);
  SetHideConsole(options, "");
  EXPECT_TRUE(options.HideWindows);
  EXPECT_EQ(DefaultWindowMode(options), 0);
  SetHideConsole(options, "no");
  EXPECT_TRUE(options.HideWindows);
}
