/*
 * Checks the statistics functions against known values, that too few arguments give the empty
 * vector, that an even root of a negative product faults, and that Random repeats a fixed sequence
 * from seed 0.
 */
#include "eval/uStatisticsFunctions.h"

#include <cmath>

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "EvalTestSupport.h"
#include "eval/uNamespace.h"

namespace {

using testsupport::Eval;
using testsupport::ExpectExpressions;
using testsupport::kInf;

TEST(StatisticsFunctionsTest, Values) {
  ExpectExpressions({
      {"Avg(1; 2; 3; 4)", 2.5L},
      {"AvgG(2; 8)", 4},
      {"AvgG(-2; 4; 1)", -2},
      {"AvgH(1; 4; 4)", 2},
      {"AvgH(1; -1)", kInf},
      {"Count(5; 6; 7)", 3},
      {"Count", 0},
      {"0+Min(3; 1; 2)", 1},
      {"0+Max(3; 1; 2)", 3},
      {"0+Max(3; 3)", 3},
      {"Sum(1; 2; 3)", 6},
      {"Variance0(2; 4; 4; 4; 5; 5; 7; 9)", 4},
      {"ex(2; 4; 4; 4; 5; 5; 7; 9)", 2},
      {"dx(1; 3)", 1},
      {"VarianceCoef(2; 4; 4; 4; 5; 5; 7; 9)", std::sqrt(0.8L)},
      {"Skew(1; 2; 3)", -17.962924780409970L},
      {"Skew(5)", -kInf},
  });
}

TEST(StatisticsFunctionsTest, FewArgumentsGiveTheEmptyVector) {
  for (const char* text : {"Avg", "AvgG", "AvgH", "Sum", "Skew", "Variance0(5)", "ex(5)",
                           "dx(5)", "VarianceCoef(5)", "Sum(Max)", "Sum(Min)"}) {
    EXPECT_TRUE(Eval(text, -kInf, 42, kInf).Value == 42) << text;
  }
}

TEST(StatisticsFunctionsTest, EvenRootOfNegativeProductFaults) {
  EXPECT_THROW((void)Eval("AvgG(-2; 8)"), EInvalidOp);
}

TEST(StatisticsFunctionsTest, RandomSequenceIsTheSameInEveryRun) {
  // Reset first, since earlier evaluations in the same process advance the shared seed.
  RandSeed = 0;
  // The first draw sets the seed to 1, and (1 * 2147483647) >> 32 = 0.
  EXPECT_EQ(Eval("Random").Value, 0);
  EXPECT_NEAR(static_cast<double>(Eval("Random").Value), 0.0313799, 1E-7);
  EXPECT_NEAR(static_cast<double>(Eval("Random").Value), 0.8610484, 1E-7);
  for (int i = 0; i < 200; ++i) {
    const long double draw = Eval("Random(6)").Value;
    ASSERT_TRUE(draw >= 0 && draw <= 5 && draw == std::trunc(draw)) << static_cast<double>(draw);
  }
  EXPECT_EQ(Eval("Random(0)").Value, 0);
  EXPECT_EQ(Eval("Random(-5)").Value, 0);
}

}  // namespace
