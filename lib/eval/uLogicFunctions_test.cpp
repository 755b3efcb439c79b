#include "eval/uLogicFunctions.h"

#include <gtest/gtest.h>

#include "EvalTestSupport.h"

namespace {

using testsupport::ExpectExpressions;
using testsupport::kInf;

TEST(LogicFunctionsTest, TruthValuesAndFolds) {
  ExpectExpressions({
      {"true", 1},
      {"false", 0},
      {"and(12, 10)", 8},
      {"or(12, 10)", 14},
      {"xor(12, 10)", 6},
      {"nor(0, 0)", -1},
      {"xnor(12, 10)", -7},
      {"shr(16, 2)", 4},
      {"shl(1, 2, 3)", 32},
      {"and(2, 1)", 0},
      {"and(5)", 5},
      {"and(15, 7, 3)", 3},
      {"12 xor 10", 6},
      {"\xAC" "0", -1},
  });
  // No argument: the empty vector, so the whole expression gives the caller's default.
  EXPECT_TRUE(testsupport::Eval("and()", -kInf, 7, kInf).Value == 7);
}

}  // namespace
