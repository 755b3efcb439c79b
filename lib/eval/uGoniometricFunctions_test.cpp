/*
 * Checks the goniometric functions by evaluating expressions: known values, the exact limits below
 * the tiny threshold for Sinh and Tanh, and the exception each fault produces.
 */
#include "eval/uGoniometricFunctions.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "EvalTestSupport.h"
#include "eval/uNamespace.h"

namespace {

using testsupport::ExpectExpressions;

TEST(GoniometricFunctionsTest, Values) {
  ExpectExpressions({
      {"PI", 3.1415926535897932385L},
      {"Sin(PI/2)", 1},
      {"Cos(0)", 1},
      {"Tan(PI/4)", 1},
      {"ArcSin(1)", 3.1415926535897932385L / 2},
      {"ArcCos(1)", 0},
      {"Sinh(1)", 1.1752011936438014569L},
      {"Cosh(0)", 1},
      {"Cosh(1)", 1.5430806348152437785L},
      {"Tanh(1)", 0.76159415595576488812L},
      {"Sinh(1E-17)", 0},
      {"Tanh(1E-17)", 0},
      {"ArcSinh(1)", 0.88137358701954302523L},
      {"ArcCosh(1)", 0},
      {"ArcTanh(0.5)", 0.54930614433405484570L},
  });
}

// A domain error leaves as EInvalidOp and the pole of ArcTanh at 1 as EZeroDivide. An exponential
// past the range leaves as EOverflow for either sign of Tanh's argument.
TEST(GoniometricFunctionsTest, OutsideTheDomainFaults) {
  EXPECT_THROW((void)testsupport::Eval("ArcSin(2)"), EInvalidOp);
  EXPECT_THROW((void)testsupport::Eval("ArcCos(-2)"), EInvalidOp);
  EXPECT_THROW((void)testsupport::Eval("ArcCosh(0.5)"), EInvalidOp);
  EXPECT_THROW((void)testsupport::Eval("ArcTanh(1)"), EZeroDivide);
  EXPECT_THROW((void)testsupport::Eval("Sinh(20000)"), EOverflow);
  EXPECT_THROW((void)testsupport::Eval("Tanh(20000)"), EOverflow);
  EXPECT_THROW((void)testsupport::Eval("Tanh(-20000)"), EOverflow);
}

}  // namespace
