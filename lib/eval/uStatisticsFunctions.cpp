/*
 * Implements the statistics functions for any number of vector arguments, plus a shared
 * pseudo-random generator. Sums, means and the population variance come from SumOf, AvgOf and
 * Variance0Of, which use the vector arithmetic, so longer arguments add element by element and
 * each division is by the sum of the divisor. With too few arguments, most functions return
 * without writing the result. Each RandomBelow call advances the global RandSeed.
 */
#include "eval/uStatisticsFunctions.h"

#include <cmath>
#include <span>
#include <string>

#include "eval/uFunctionTemplates.h"
#include "eval/uNamespace.h"
#include "text/uMath.h"

uint32_t RandSeed = 0;

namespace {

using TArgs = std::span<const TVector>;

constexpr uint32_t kRandomMultiplier = 134775813;
constexpr uint32_t kRandomFloatRange = 2147483647;

long double Count(TArgs args) { return static_cast<long double>(args.size()); }

// Starting from the empty vector, the sum is as long as the longest argument; no arguments give
// the empty vector.
TVector SumOf(TArgs args) {
  TVector sum;
  for (const TVector& arg : args) sum = VectorPlus(sum, arg);
  return sum;
}

TVector AvgOf(TArgs args) { return VectorDiv(SumOf(args), NumToVector(Count(args))); }

// Divides by n, not n - 1: for 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5, the squared deviations add to
// 32, and 32 / 8 = 4.
TVector Variance0Of(TArgs args) {
  const TVector avg = AvgOf(args);
  TVector squares;
  for (const TVector& arg : args) squares = VectorPlus(squares, VectorSqr(VectorMinus(arg, avg)));
  return VectorDiv(squares, NumToVector(Count(args)));
}

void Avg(TArgs args, TVector& result) {
  if (!args.empty()) result = AvgOf(args);
}

void AvgG(TArgs args, TVector& result) {
  if (args.empty()) return;
  TVector product = args[0];
  // VectorMul scales by the sum of each later argument, and only the first element of the product
  // is used.
  for (size_t i = 1; i < args.size(); ++i) product = VectorMul(product, args[i]);
  const long double p = VectorToNum(product);
  const long double exponent = 1 / Count(args);
  // An odd root of a negative product is real; an even one is an invalid operation.
  const bool oddRoot = args.size() % 2 == 1;
  // AvgG(-2; 4; 1) has product -8 and three arguments, so it gives -(8^(1/3)) = -2; AvgG(-2; 8)
  // takes PowerOf(-16, 0.5), whose logarithm of a negative number faults.
  result = NumToVector(p < 0 && oddRoot ? -PowerOf(-p, exponent) : PowerOf(p, exponent));
}

void AvgH(TArgs args, TVector& result) {
  if (args.empty()) return;
  long double reciprocals = 0;
  // Each reciprocal goes through VectorDiv, so a zero argument gives infinity; AvgH(1; -1) sums
  // the reciprocals to 0 and gives 2 / 0 = +INF.
  for (const TVector& arg : args) reciprocals += VectorToNum(VectorDiv(NumToVector(1), arg));
  result = NumToVector(DivideOrInfinity(Count(args), reciprocals));
}

void CountRoutine(TArgs args, TVector& result) { result = NumToVector(Count(args)); }

template <bool Smallest>
void Extreme(TArgs args, TVector& result) {
  if (args.empty()) return;
  const TVector* best = &args[0];
  for (const TVector& arg : args) {
    const long double difference = VectorCompare(arg, *best);
    // Arguments compare by the sums of their elements; the strict test keeps the earliest of equal
    // arguments.
    if (Smallest ? difference < 0 : difference > 0) best = &arg;
  }
  result = *best;
}

long double MomentOf(TArgs args, int k) {
  long double sum = 0;
  for (const TVector& arg : args) {
    const long double x = VectorToNum(arg);
    sum += k == 2 ? x * x : x * x * x;
  }
  return sum / Count(args);
}

void Skew(TArgs args, TVector& result) {
  if (args.empty()) return;
  const long double m2 = MomentOf(args, 2);
  long double cube = 0;
  if (args.size() >= 2) {
    const long double s = VectorToNum(VectorSqrt(Variance0Of(args)));
    cube = s * s * s;
  }
  // Skew(1; 2; 3): 12 - (14/3)^2 ≈ -9.78, over (2/3)^1.5 ≈ 0.544, gives ≈ -17.96; with one
  // argument the divisor stays 0, so Skew(5) = (125 - 625) / 0 = -INF.
  result = VectorDiv(NumToVector(MomentOf(args, 3) - m2 * m2), NumToVector(cube));
}

void Sum(TArgs args, TVector& result) {
  if (!args.empty()) result = SumOf(args);
}

void Dx(TArgs args, TVector& result) {
  if (args.size() < 2) return;
  const long double mean = VectorToNum(AvgOf(args));
  long double deviation = 0;
  for (const TVector& arg : args) deviation += std::fabs(VectorToNum(arg) - mean);
  // dx(1; 3): the mean is 2, the absolute deviations add to 1 + 1, and 2 / 2 = 1.
  result = NumToVector(deviation / Count(args));
}

void Variance0(TArgs args, TVector& result) {
  if (args.size() >= 2) result = Variance0Of(args);
}

void Ex(TArgs args, TVector& result) {
  if (args.size() >= 2) result = VectorSqrt(Variance0Of(args));
}

void VarianceCoef(TArgs args, TVector& result) {
  if (args.size() >= 2) result = VectorSqrt(VectorDiv(Variance0Of(args), AvgOf(args)));
}

void Random(TArgs args, TVector& result) {
  if (args.empty()) {
    result = NumToVector(static_cast<long double>(RandomBelow(kRandomFloatRange)) /
                         kRandomFloatRange);
    return;
  }
  // A range below 1 draws nothing useful; it still advances the sequence and gives 0.
  const int32_t range = RoundToInt(VectorToNum(args[0]));
  const uint32_t draw = RandomBelow(range >= 1 ? static_cast<uint32_t>(range) : 0);
  result = NumToVector(static_cast<long double>(draw));
}

std::string Article(const char* title) {
  return std::string("https://en.wikipedia.org/wiki/") + title;
}

}  // namespace

uint32_t RandomBelow(uint32_t range) {
  // The seed advances first, and unsigned arithmetic wraps it modulo 2^32; the high 32 bits of
  // seed * range then give 0 to range - 1. For example, seed 2^31 with range 6 gives 3.
  RandSeed = RandSeed * kRandomMultiplier + 1;
  return static_cast<uint32_t>((uint64_t{RandSeed} * range) >> 32);
}

void InitStatisticsFunctions() {
  const char* group = "Statistics";
  AddFunctionN(group, "Avg", Avg, Article("Arithmetic_mean"));
  AddFunctionN(group, "AvgG", AvgG, Article("Geometric_mean"));
  AddFunctionN(group, "AvgH", AvgH, Article("Harmonic_mean"));
  AddFunctionN(group, "Count", CountRoutine, Article("Counting"));
  AddFunctionN(group, "Min", Extreme<true>, Article("Maxima_and_minima"));
  AddFunctionN(group, "Max", Extreme<false>, Article("Maxima_and_minima"));
  AddFunctionN(group, "Skew", Skew, Article("Skewness"));
  AddFunctionN(group, "Sum", Sum, Article("Summation"));
  AddFunctionN(group, "dx", Dx, Article("Average_absolute_deviation"));
  AddFunctionN(group, "Variance0", Variance0, Article("Variance"));
  AddFunctionN(group, "ex", Ex, Article("Standard_deviation"));
  AddFunctionN(group, "VarianceCoef", VarianceCoef, "");
  AddFunctionN(group, "Random", Random, Article("Pseudorandom_number_generator"));
}
