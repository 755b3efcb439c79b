/*
 * Checks Gravity: standard gravity with no argument or at one earth radius, half of it at two
 * radii, and no result for distances of 0 or below.
 */
#include "eval/uPhysicsFunctions.h"

#include <gtest/gtest.h>

#include "EvalTestSupport.h"

namespace {

TEST(PhysicsFunctionsTest, Gravity) {
  testsupport::ExpectExpressions({
      {"Gravity", 9.80665L},
      {"Gravity(6378000)", 9.80665L},
      {"Gravity(12756000)", 4.903325L},
  });
  const long double inf = testsupport::kInf;
  EXPECT_TRUE(testsupport::Eval("Gravity(0)", -inf, 42, inf).Value == 42);
  EXPECT_TRUE(testsupport::Eval("Gravity(-1)", -inf, 42, inf).Value == 42);
}

}  // namespace
