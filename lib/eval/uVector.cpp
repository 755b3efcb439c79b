/*
 * Implements the evaluator's vector arithmetic. Element-wise operations run through EachElement.
 * mul, div and mod scale each element of the first operand by the sum of the second. The scalar
 * functions read first elements only, and the bitwise operations run through EachBits on 64-bit
 * integers. Each division by a vector sum goes through DivideOrInfinity, so a zero divisor gives
 * an infinity or 0 without a floating-point fault. The second half computes the gamma function,
 * which Factorial also calls for non-whole arguments.
 */
#include "eval/uVector.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

#include "eval/uFloatFaults.h"

namespace {

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();
// 2^63, the first value beyond the int64 range.
constexpr long double kTwoTo63 = 9223372036854775808.0L;
// 1754! is the largest factorial of the 80-bit range.
constexpr long double kLargestFactorial = 1754;

template <class F>
TVector EachElement(const TVector& a, F f) {
  TVector result(a.size());
  for (size_t i = 0; i < a.size(); ++i) result[i] = f(a[i]);
  return result;
}

template <class F>
TVector EachBits(const TVector& a, const TVector& b, F f) {
  // Only the first element of b counts, rounded once, and each element of a is rounded: Shr({16,
  // 8}, {2}) gives {4, 2}.
  const int64_t second = RoundToInt64(VectorToNum(b));
  return EachElement(a, [&](long double x) {
    return static_cast<long double>(f(RoundToInt64(x), second));
  });
}

int64_t FromBits(uint64_t bits) { return static_cast<int64_t>(bits); }

// Shift counts outside 0..63 shift every bit out.
int64_t ShiftLeft(int64_t x, int64_t count) {
  if (count < 0 || count > 63) return 0;
  // Shifting the unsigned bit pattern keeps shifts of a negative x defined.
  return FromBits(static_cast<uint64_t>(x) << count);
}

int64_t ShiftRight(int64_t x, int64_t count) {
  if (count < 0 || count > 63) return 0;
  // The shift is unsigned, so zeros fill from the left: -1 shifted by 60 gives 15.
  return FromBits(static_cast<uint64_t>(x) >> count);
}

// Floored remainder with the sign of s. The quotient is floored as a float, so quotients
// beyond the 32-bit range stay well defined.
long double FloorModWide(long double x, long double s) {
  if (s == 0) return DivideOrInfinity(x, s);
  // For -7 mod 3, floor(-7 / 3) = -3 and -7 + 9 = 2; for 7 mod -3, floor(-7/3) = -3 and 7 - 9 =
  // -2.
  return x - s * std::floor(x / s);
}

// Square and multiply over the bits of n: for n = 10 (binary 1010) the result picks up base^2 and
// base^8, and the base is squared three times.
long double IntegerPower(long double x, uint32_t n) {
  long double result = 1;
  long double base = x;
  for (;;) {
    if (n & 1u) result *= base;
    n >>= 1;
    if (n == 0) return result;
    base *= base;  // only squared while a higher bit still needs it: no needless overflow
  }
}

long double Factorial(long double x) {
  // Non-whole x uses gamma, so 0.5! = Γ(1.5) ≈ 0.886. Negative whole numbers give 1, and x above
  // 1754 gives INF without the loop.
  if (x != std::trunc(x)) return GammaOf(x + 1);
  if (x < 0) return 1;
  if (x > kLargestFactorial) return kInfinity;
  long double product = 1;
  // x is at most 1754 here, so the int cast holds it; 0 and 1 skip the loop and give 1.
  for (int i = 2; i <= static_cast<int>(x); ++i) product *= i;
  return product;
}

}  // namespace

TVector NumToVector(long double x) { return TVector{x}; }

long double VectorToNum(const TVector& v) { return v.empty() ? 0 : v[0]; }

long double VectorSum(const TVector& v) {
  long double sum = 0;
  for (long double x : v) sum += x;
  return sum;
}

long double DivideOrInfinity(long double x, long double y) {
  if (y != 0) return x / y;
  if (x > 0) return kInfinity;
  if (x < 0) return -kInfinity;
  return 0;
}

int64_t RoundToInt64(long double x) {
  if (std::isnan(x)) return 0;
  const long double r = std::nearbyint(x);
  // Bounds are checked on the float because casting a value outside the int64 range to an integer
  // is undefined; -2^63 itself still fits.
  if (r >= kTwoTo63) return std::numeric_limits<int64_t>::max();
  if (r < -kTwoTo63) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

long double PowerOf(long double x, long double y) {
  // y = 0 is tested first, so 0^0 = 1. Whole exponents up to 2^31 - 1 go through IntegerPower,
  // which also handles a negative base: (-2)^3 = -8. 0^-1 becomes 1 / 0 and raises division by
  // zero. Any other exponent goes through the logarithm, which faults for a negative base.
  if (y == 0) return 1;
  if (x == 0 && y > 0) return 0;
  if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0L) {
    const long double p = IntegerPower(x, static_cast<uint32_t>(std::fabs(y)));
    return y < 0 ? 1 / p : p;
  }
  return CheckedExp(y * CheckedLn(x));
}

TVector VectorNeg(const TVector& a) {
  return EachElement(a, [](long double x) { return -x; });
}

TVector VectorPlus(const TVector& a, const TVector& b) {
  TVector result(std::max(a.size(), b.size()), 0.0L);
  for (size_t i = 0; i < a.size(); ++i) result[i] = a[i];
  for (size_t i = 0; i < b.size(); ++i) result[i] += b[i];
  return result;
}

TVector VectorMinus(const TVector& a, const TVector& b) { return VectorPlus(a, VectorNeg(b)); }

TVector VectorMul(const TVector& a, const TVector& b) {
  // {1, 2} * {3, 4} has s = 7 and gives {7, 14}; an empty b gives s = 0 and all zeros.
  const long double s = VectorSum(b);
  return EachElement(a, [s](long double x) { return x * s; });
}

TVector VectorDiv(const TVector& a, const TVector& b) {
  const long double s = VectorSum(b);
  return EachElement(a, [s](long double x) { return DivideOrInfinity(x, s); });
}

TVector VectorMod(const TVector& a, const TVector& b) {
  const long double s = VectorSum(b);
  return EachElement(a, [s](long double x) { return FloorModWide(x, s); });
}

TVector VectorSqr(const TVector& a) {
  return EachElement(a, [](long double x) { return x * x; });
}

TVector VectorSqrt(const TVector& a) {
  return EachElement(a, [](long double x) { return CheckedSqrt(x); });
}

// The result has one element: Inv({2, 2}) = 1 / 4, and Inv({}) = 1 / 0 = +INF.
TVector VectorInv(const TVector& a) { return VectorDiv(NumToVector(1), a); }

TVector VectorPower(const TVector& a, const TVector& b) {
  return NumToVector(PowerOf(VectorToNum(a), VectorToNum(b)));
}

TVector VectorLog(const TVector& a, const TVector& b) {
  // The logarithm of b to base a, as ln b / ln a: a = 2 and b = 8 give 3.
  return NumToVector(CheckedLn(VectorToNum(b)) / CheckedLn(VectorToNum(a)));
}

TVector VectorLn(const TVector& a) { return NumToVector(CheckedLn(VectorToNum(a))); }
TVector VectorExp(const TVector& a) { return NumToVector(CheckedExp(VectorToNum(a))); }
TVector VectorAbs(const TVector& a) { return NumToVector(std::fabs(VectorToNum(a))); }

TVector VectorFrac(const TVector& a) {
  const long double x = VectorToNum(a);
  // The fraction keeps the sign of x: -2.25 gives -0.25.
  return NumToVector(x - std::trunc(x));
}

// Outside the integer range every float is already whole, so the whole-number functions give
// the value itself there instead of a clamped or undefined integer.
TVector VectorTrunc(const TVector& a) { return NumToVector(std::trunc(VectorToNum(a))); }
// nearbyint rounds in the current mode, halves to even by default: 2.5 gives 2 and 3.5 gives 4. It
// raises no inexact flag.
TVector VectorRound(const TVector& a) { return NumToVector(std::nearbyint(VectorToNum(a))); }
TVector VectorFloor(const TVector& a) { return NumToVector(std::floor(VectorToNum(a))); }
TVector VectorCeil(const TVector& a) { return NumToVector(std::ceil(VectorToNum(a))); }

TVector VectorNot(const TVector& a) {
  // ~n equals -n - 1: 0 gives -1, and 2.5 rounds to 2 and gives -3.
  return NumToVector(static_cast<long double>(~RoundToInt64(VectorToNum(a))));
}

TVector VectorFact(const TVector& a) { return NumToVector(Factorial(VectorToNum(a))); }
TVector VectorGamma(const TVector& a) { return NumToVector(GammaOf(VectorToNum(a))); }

TVector VectorShl(const TVector& a, const TVector& b) { return EachBits(a, b, ShiftLeft); }
TVector VectorShr(const TVector& a, const TVector& b) { return EachBits(a, b, ShiftRight); }

TVector VectorAnd(const TVector& a, const TVector& b) {
  return EachBits(a, b, [](int64_t x, int64_t y) { return x & y; });
}

TVector VectorOr(const TVector& a, const TVector& b) {
  return EachBits(a, b, [](int64_t x, int64_t y) { return x | y; });
}

TVector VectorXor(const TVector& a, const TVector& b) {
  return EachBits(a, b, [](int64_t x, int64_t y) { return x ^ y; });
}

TVector VectorXnor(const TVector& a, const TVector& b) {
  return EachBits(a, b, [](int64_t x, int64_t y) { return ~(x ^ y); });
}

long double VectorCompare(const TVector& a, const TVector& b) {
  return VectorSum(a) - VectorSum(b);
}

// Gamma function after the Cephes library: Stirling's series above 33 (with the reflection
// formula for negative x), below that a recurrence into [2, 3) and a rational approximation.
namespace {

constexpr long double kPi = 3.1415926535897932384626433832795029L;

long double Polynomial(long double x, const long double* coefficients, int degree) {
  long double sum = coefficients[0];
  for (int i = 1; i <= degree; ++i) sum = sum * x + coefficients[i];
  return sum;
}

// Returns sqrt(2π) · x^(x - 0.5) · e^-x, times the correction w = 1 + P(1/x) / x.
long double Stirling(long double x) {
  static constexpr long double kStirling[5] = {
      7.87311395793093628397E-4L, -2.29549961613378126380E-4L, -2.68132617805781232825E-3L,
      3.47222221605458667310E-3L, 8.33333333333482257126E-2L};
  constexpr long double kSqrtTwoPi = 2.50662827463100050242E0L;
  constexpr long double kMaxStirling = 143.01608L;
  long double w = 1 / x;
  w = 1 + w * Polynomial(w, kStirling, 4);
  long double y = CheckedExp(x);
  // Above kMaxStirling the power is taken as two halves, with e^x divided between them.
  if (x > kMaxStirling) {
    const long double v = CheckedPower(x, 0.5L * x - 0.25L);  // split: x^(x - 0.5) alone overflows
    y = v * (v / y);
  } else {
    y = CheckedPower(x, x - 0.5L) / y;
  }
  return kSqrtTwoPi * y * w;
}

long double Pole() {
  // Raising FE_DIVBYZERO makes a pole report like a real division by zero; the value is +INF.
  std::feraiseexcept(FE_DIVBYZERO);
  return kInfinity;
}

long double GammaLarge(long double x) {
  const long double q = std::fabs(x);
  if (x >= 0) return Stirling(x);
  // For x < 0 the reflection gives π / (q · |sin(π q)| · Γ(q)) with q = -x. The sign is negative
  // when floor(q) is even, as for -40.5.
  long double p = std::floor(q);
  if (p == q) return Pole();
  const long double sign = std::fmod(p, 2.0L) == 0 ? -1 : 1;
  // Beyond 1760 the reflected value lies below the smallest 80-bit number.
  if (q > 1760) return sign * 0.0L;
  long double z = q - p;
  // Moving z into (-0.5, 0.5] keeps the sine's argument small; it changes only the sign of the
  // sine, which fabs drops.
  if (z > 0.5L) {
    p += 1;
    z = q - p;
  }
  z = std::fabs(q * std::sin(kPi * z));
  return sign * kPi / (z * Stirling(q));
}

long double GammaSmall(long double x, long double z) {
  if (x == 0) return Pole();
  // Near 0, Γ(x) ≈ z / ((1 + c x) x) with the constant shown; x = 1E-10 gives about 9999999999.42.
  return z / ((1 + 0.5772156649015329L * x) * x);
}

}  // namespace

long double GammaOf(long double x) {
  static constexpr long double kP[7] = {
      1.60119522476751861407E-4L, 1.19135147006586384913E-3L, 1.04213797561761569935E-2L,
      4.76367800457137231464E-2L, 2.07448227648435975150E-1L, 4.94214826801497100753E-1L,
      9.99999999999999996796E-1L};
  static constexpr long double kQ[8] = {
      -2.31581873324120129819E-5L, 5.39605580493303397842E-4L, -4.45641913851797240494E-3L,
      1.18139785222060435552E-2L,  3.58236398605498653373E-2L, -2.34591795718243348568E-1L,
      7.14304917030273074085E-2L,  1.00000000000000000320E0L};
  if (std::isnan(x)) return x;
  if (std::fabs(x) > 33) return GammaLarge(x);
  long double z = 1;
  // The recurrence Γ(x) = (x - 1) Γ(x - 1) moves x into [2, 3): for Γ(5), z = 4 · 3 · 2 = 24 when
  // x reaches 2.
  while (x >= 3) {
    x -= 1;
    z *= x;
  }
  while (x < 0) {
    if (x > -1E-9L) return GammaSmall(x, z);
    z /= x;
    x += 1;
  }
  while (x < 2) {
    // An x of exactly 0 here, reached from 0 or by stepping up from a negative whole number such
    // as -2, is a pole in GammaSmall.
    if (x < 1E-9L) return GammaSmall(x, z);
    z /= x;
    x += 1;
  }
  // Whole inputs land exactly on 2 and return the product z with no approximation.
  if (x == 2) return z;
  x -= 2;
  return z * Polynomial(x, kP, 6) / Polynomial(x, kQ, 7);
}
