/*
 * Checks the vector arithmetic: padding and sum scaling, division by zero with no floating-point
 * flag raised, and floored modulo. It also covers first-element functions, power and logarithm,
 * bitwise operations at their limits, and gamma values and poles.
 */
#include "eval/uVector.h"

#include <cfenv>
#include <cmath>

#include <gtest/gtest.h>

#include "EvalTestSupport.h"

namespace {

using testsupport::kInf;
using testsupport::NearlyEqual;

// Sizes must match exactly; elements must match within NearlyEqual.
void ExpectVector(const TVector& actual, const TVector& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(NearlyEqual(actual[i], expected[i])) << "element " << i;
  }
}

TEST(VectorTest, ElementWiseAndScaledOperations) {
  ExpectVector(VectorPlus({1, 2}, {10}), {11, 2});
  ExpectVector(VectorPlus({10}, {1, 2}), {11, 2});
  ExpectVector(VectorMinus({}, {3}), {-3});
  ExpectVector(VectorPlus({}, {}), {});
  ExpectVector(VectorNeg({1, -2}), {-1, 2});
  // Each element of a is multiplied by the sum of b, 3 + 4 = 7.
  ExpectVector(VectorMul({1, 2}, {3, 4}), {7, 14});
  ExpectVector(VectorMul({1, 2}, {}), {0, 0});
  ExpectVector(VectorDiv({6, 3}, {1, 2}), {2, 1});
  ExpectVector(VectorSqr({-3, 2}), {9, 4});
  ExpectVector(VectorSqrt({9, 4}), {3, 2});
  // 1 divided by 2 + 2 gives a single element, 0.25.
  ExpectVector(VectorInv({2, 2}), {0.25L});
  EXPECT_TRUE(NearlyEqual(VectorCompare({1, 2}, {4}), -1));
}

TEST(VectorTest, DivisionByZeroGivesInfinityWithoutFault) {
  // Flags are cleared first so the check at the end sees only what these calls raise.
  std::feclearexcept(FE_ALL_EXCEPT);
  ExpectVector(VectorDiv({6}, {0}), {kInf});
  ExpectVector(VectorDiv({-6}, {0}), {-kInf});
  ExpectVector(VectorDiv({0}, {0}), {0});
  // The divisor sums to 0, so 1 / 0 gives +INF.
  ExpectVector(VectorDiv({1}, {2, -2}), {kInf});
  ExpectVector(VectorMod({5}, {0}), {kInf});
  ExpectVector(VectorInv({}), {kInf});
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
}

TEST(VectorTest, FlooredModulo) {
  ExpectVector(VectorMod({7}, {3}), {1});
  ExpectVector(VectorMod({-7}, {3}), {2});
  ExpectVector(VectorMod({7}, {-3}), {-2});
  ExpectVector(VectorMod({7.5L}, {2}), {1.5L});
  // A quotient far beyond the 32-bit range is still floored as a float.
  ExpectVector(VectorMod({1E20L}, {3}), {1E20L - 3 * std::floor(1E20L / 3)});
}

TEST(VectorTest, FirstElementFunctions) {
  struct Case {
    TVector (*Op)(const TVector&);
    long double Input;
    long double Expected;
  };
  for (const Case& c : {
           Case{VectorRound, 2.5L, 2},     Case{VectorRound, 3.5L, 4},
           Case{VectorRound, -2.5L, -2},   Case{VectorTrunc, -2.7L, -2},
           Case{VectorFloor, -0.5L, -1},   Case{VectorFloor, -2.7L, -3},
           Case{VectorCeil, 2.1L, 3},      Case{VectorFrac, -2.25L, -0.25L},
           Case{VectorFrac, 2.75L, 0.75L}, Case{VectorAbs, -4, 4},
           Case{VectorNot, 0, -1},         Case{VectorNot, 1, -2},
           Case{VectorNot, 2.5L, -3},      Case{VectorFact, 3, 6},
           Case{VectorFact, 0, 1},         Case{VectorFact, -3, 1},
           Case{VectorFact, 0.5L, 0.886226925452758013649L},
           Case{VectorFact, 1755, kInf},   Case{VectorFact, 20, 2432902008176640000.0L},
           Case{VectorExp, 0, 1},          Case{VectorLn, 1, 0},
           Case{VectorTrunc, 1E30L, 1E30L},
       }) {
    SCOPED_TRACE(static_cast<double>(c.Input));
    // The trailing 99 shows that only the first element counts; each result has one element.
    ExpectVector(c.Op({c.Input, 99}), {c.Expected});
  }
  // The empty vector reads as 0.
  ExpectVector(VectorAbs({}), {0});
}

TEST(VectorTest, PowerAndLogarithm) {
  ExpectVector(VectorPower({2}, {10}), {1024});
  ExpectVector(VectorPower({0}, {0}), {1});
  ExpectVector(VectorPower({0}, {3}), {0});
  ExpectVector(VectorPower({4}, {0.5L}), {2});
  ExpectVector(VectorPower({2}, {-2}), {0.25L});
  ExpectVector(VectorPower({-2}, {3}), {-8});
  ExpectVector(VectorLog({10}, {1000}), {3});
  ExpectVector(VectorLog({2}, {8}), {3});
}

TEST(VectorTest, BitwiseOperations) {
  ExpectVector(VectorShl({1}, {4}), {16});
  ExpectVector(VectorShr({16, 8}, {2}), {4, 2});
  // A logical right shift: all 64 bits set, shifted by 60, leave 4 bits, which is 15.
  ExpectVector(VectorShr({-1}, {60}), {15});
  ExpectVector(VectorAnd({6}, {3}), {2});
  ExpectVector(VectorOr({12}, {10}), {14});
  ExpectVector(VectorXor({12}, {10}), {6});
  ExpectVector(VectorXnor({0}, {0}), {-1});
  // 12 xor 10 = 6, and ~6 = -7.
  ExpectVector(VectorXnor({12}, {10}), {-7});
  // Counts outside 0..63 shift everything out; values beyond 64 bits saturate.
  ExpectVector(VectorShl({1}, {64}), {0});
  ExpectVector(VectorShr({1}, {-1}), {0});
  // 1E30 saturates to the int64 maximum and -1 has every bit set, so the And gives the maximum.
  ExpectVector(VectorAnd({1E30L}, {-1}), {9223372036854775807.0L});
  EXPECT_EQ(RoundToInt64(-1E30L), INT64_MIN);
  EXPECT_EQ(RoundToInt64(NAN), 0);
}

TEST(VectorTest, GammaFunction) {
  struct Case {
    long double X;
    long double Expected;
  };
  // The cases run through each path of GammaOf: the recurrence to exactly 2 (1, 2, 5), the
  // rational approximation (0.5, 1.5) and negative steps (-0.5, -1.5). They also cover the
  // near-zero form (1E-10), Stirling's series (40, and 171 with the split power) and the
  // reflection (-40.5).
  for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{5, 24}, Case{0.5L, 1.772453850905516027298L},
                        Case{1.5L, 0.886226925452758013649L},
                        Case{-0.5L, -3.544907701811032054596L},
                        Case{-1.5L, 2.363271801207354703064L}, Case{1E-10L, 9999999999.42278L},
                        Case{40, 2.039788208119744335823E46L},
                        Case{-40.5L, -6.0316608221785065E-49L}, Case{171, 7.257415615307998967397E306L}}) {
    SCOPED_TRACE(static_cast<double>(c.X));
    const long double g = GammaOf(c.X);
    // The rational approximation carries about 18 digits in [2, 3); Stirling's series fewer.
    EXPECT_NEAR(static_cast<double>(g / c.Expected), 1.0, 1E-12);
  }
}

TEST(VectorTest, GammaPolesRaiseDivisionByZero) {
  // 0 reaches the pole directly, -1 and -3 after stepping up to 0, and -40 through the reflection.
  for (long double x : {0.0L, -1.0L, -3.0L, -40.0L}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    (void)GammaOf(x);
    EXPECT_NE(std::fetestexcept(FE_DIVBYZERO), 0) << static_cast<double>(x);
  }
  // Cleared so later tests do not see the flag raised here.
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
