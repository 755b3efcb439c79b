// The value of every expression: a sequence of 80-bit floating-point numbers, and the arithmetic
// the built-in functions are made of. Vectors of different lengths combine element by element
// (missing elements count 0), scaled by the sum of the other operand, or on first elements only.
#pragma once

#include <cstdint>
#include <vector>

using TVector = std::vector<long double>;

TVector NumToVector(long double x);
// The first element, or 0 for the empty vector.
long double VectorToNum(const TVector& v);
// Sum of all elements; 0 for the empty vector.
long double VectorSum(const TVector& v);

// Element-wise, the result as long as the longer operand.
TVector VectorNeg(const TVector& a);
TVector VectorPlus(const TVector& a, const TVector& b);
TVector VectorMinus(const TVector& a, const TVector& b);
// Each element of a against the sum of b. A zero sum gives +INF, -INF or 0 and never a fault.
TVector VectorMul(const TVector& a, const TVector& b);
TVector VectorDiv(const TVector& a, const TVector& b);
TVector VectorMod(const TVector& a, const TVector& b);
TVector VectorSqr(const TVector& a);
TVector VectorSqrt(const TVector& a);
TVector VectorInv(const TVector& a);

// On first elements; one-element results.
TVector VectorPower(const TVector& a, const TVector& b);
TVector VectorLog(const TVector& a, const TVector& b);
TVector VectorLn(const TVector& a);
TVector VectorExp(const TVector& a);
TVector VectorAbs(const TVector& a);
TVector VectorFrac(const TVector& a);
TVector VectorTrunc(const TVector& a);
TVector VectorRound(const TVector& a);
TVector VectorFloor(const TVector& a);
TVector VectorCeil(const TVector& a);
TVector VectorNot(const TVector& a);
TVector VectorFact(const TVector& a);
TVector VectorGamma(const TVector& a);

// Each element of a, as a 64-bit integer, with the first element of b.
TVector VectorShl(const TVector& a, const TVector& b);
TVector VectorShr(const TVector& a, const TVector& b);
TVector VectorAnd(const TVector& a, const TVector& b);
TVector VectorOr(const TVector& a, const TVector& b);
TVector VectorXor(const TVector& a, const TVector& b);
TVector VectorXnor(const TVector& a, const TVector& b);

// Sum(a) - Sum(b).
long double VectorCompare(const TVector& a, const TVector& b);

// Scalar helpers shared by the function libraries.
// x / y, where y = 0 gives +INF, -INF or 0 by the sign of x without a floating-point fault.
long double DivideOrInfinity(long double x, long double y);
// Nearest 64-bit integer, halves to even; saturates outside the range, NaN gives 0.
int64_t RoundToInt64(long double x);
// Gamma function (Cephes method). A pole (0, negative integers) raises division by zero.
long double GammaOf(long double x);
// x to the power y with the evaluator's rules (whole exponents by repeated squaring).
long double PowerOf(long double x, long double y);
