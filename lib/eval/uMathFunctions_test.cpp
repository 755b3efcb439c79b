/*
 * Checks the arithmetic functions through evaluated expressions: conditionals, comparisons, the
 * constants, the empty variable x and the operators with their edge cases.
 */
#include "eval/uMathFunctions.h"

#include <gtest/gtest.h>

#include "EvalTestSupport.h"

namespace {

using testsupport::ExpectExpressions;
using testsupport::kInf;

TEST(MathFunctionsTest, ConditionalsAndComparisons) {
  ExpectExpressions({
      {"IfElse(1, 10, 20)", 10},
      {"IfElse(0, 10, 20)", 20},
      {"IfElse(0.4, 10, 20)", 10},
      {"0+Equal(2, 2)", 1},
      {"0+Greater(2, 3)", 0},
      {"0+Less(2, 3)", 1},
      {"0+GreaterOrEqual(3, 3)", 1},
      {"0+LessOrEqual(4, 3)", 0},
  });
}

TEST(MathFunctionsTest, ConstantsAndVariable) {
  ExpectExpressions({
      {"E", 2.7182818284590452354L},
      {"C", 299792458},
      {"0+x", 0},
  });
  // On its own, x is empty, so Eval falls back to the supplied default 42, whereas "0+x" above
  // gives 0.
  EXPECT_TRUE(testsupport::Eval("x", -kInf, 42, kInf).Value == 42);  // empty: the default
}

TEST(MathFunctionsTest, Arithmetic) {
  // Division by zero gives infinities and 0/0 gives 0 rather than a fault. mod takes the divisor's
  // sign, so mod(7, -3) is -2 and mod(-7, 3) is 2. round sends halves to even.
  ExpectExpressions({
      {"1/0", kInf},
      {"-1/0", -kInf},
      {"0/0", 0},
      {"inv(4)", 0.25L},
      {"neg(3)", -3},
      {"plus(2, 3)", 5},
      {"minus(2, 3)", -1},
      {"mul(2, 3)", 6},
      {"div(3, 2)", 1.5L},
      {"mod(7, -3)", -2},
      {"mod(-7, 3)", 2},
      {"inc(5)", 6},
      {"dec(5)", 4},
      {"round(2.5)", 2},
      {"round(3.5)", 4},
      {"trunc(-2.7)", -2},
      {"floor(-2.7)", -3},
      {"ceil(2.1)", 3},
      {"frac(2.75)", 0.75L},
      {"abs(-3)", 3},
      {"log(2, 8)", 3},
      {"power(2, 10)", 1024},
      {"2^10", 1024},
      {"2^(-1)", 0.5L},
      {"ln(E)", 1},
      {"exp(0)", 1},
      {"sqr(3)", 9},
      {"sqrt(16)", 4},
      {"fact(5)", 120},
      {"5!", 120},
      {"gamma(5)", 24},
      {"not(0)", -1},
      {"not(1)", -2},
  });
}

}  // namespace
