#include "eval/uEloFunctions.h"

#include <gtest/gtest.h>

#include "EvalTestSupport.h"

namespace {

using testsupport::kInf;

TEST(EloFunctionsTest, DifferenceAndScore) {
  testsupport::ExpectExpressions({
      {"Elo(0.75)", 193},
      {"Elo(0.5)", 0},
      {"Elo(0.25)", -193},
      {"Elo(1)", 765},
      {"Elo(0)", -765},
      {"Elo(0.99)", 677},
      {"Elo(0.01)", -677},
      {"Elo(1800; 2200; 0.75)", 2096.5L},
      {"ArcElo(193)", 0.75L},
      {"ArcElo(0)", 0.5L},
      {"ArcElo(2000)", 1},
      {"ArcElo(-2000)", 0},
      {"ArcElo", 0.5L},
      {"ArcElo(100; 93)", 0.75L},
  });
}

TEST(EloFunctionsTest, RatingChangeAndPerformance) {
  testsupport::ExpectExpressions({
      {"EloPerfo(2000; 1800; 1; 2200; 0.5)", 2193},
      {"EloC(2000; 1800; 1; 2200; 0.5)", 2193},
      {"EloC(10; 2000; 1800; 1; 2200; 0.5)", 5},
      {"EloDif(10; 2000; 1800; 1; 2200; 0.5)", 5},
      // The opponent 500 below counts as 300 below: expected 0.85.
      {"EloC(10; 2000; 1500; 1)", 1.5L},
      // Opponents rated 0 or less are skipped.
      {"EloC(10; 2000; 0; 1; 2000; 0.5)", 0},
  });
  for (const char* text : {"EloC(10; 2000)", "EloC(10; 2000; 0; 1)", "Elo", "EloC(5; -1; 1)"}) {
    EXPECT_TRUE(testsupport::Eval(text, -kInf, 42, kInf).Value == 42) << text;
  }
}

TEST(EloFunctionsTest, TableLookups) {
  EXPECT_EQ(EloDifference(0.85L), 296);
  EXPECT_EQ(EloDifference(0.15L), -296);
  EXPECT_EQ(EloDifference(0.505L), 0);  // 50.5 rounds to 50 (halves to even)
  EXPECT_EQ(ProbableResult(300), 0.85L);
  // No score lies nearer than the starting distance of 2147483647: the first one stays.
  EXPECT_EQ(ProbableResult(1E30L), 0);
}

}  // namespace
