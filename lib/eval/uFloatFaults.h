// The C library's elementary functions with the floating-point fault flags that IEEE 754 gives
// them. The evaluator turns those flags into exceptions (uNamespace), but a C library may report
// a domain, pole or overflow error through errno alone and leave the flags clear, as the long
// double functions of MinGW-w64's runtime do for most of these.
#pragma once

#include <cerrno>
#include <cfenv>
#include <cmath>

// Raises the flag of an error that was reported through errno: EDOM is an invalid operation;
// ERANGE with an infinite result is a pole (a division by zero) where pole is true, else an
// overflow. An underflow raises nothing. A flag raised already is simply raised again.
inline long double WithFaultFlags(long double result, bool pole) {
  if (errno == EDOM) {
    std::feraiseexcept(FE_INVALID);
  } else if (errno == ERANGE && std::isinf(result)) {
    std::feraiseexcept(pole ? FE_DIVBYZERO : FE_OVERFLOW);
  }
  return result;
}

inline long double CheckedLn(long double x) {
  errno = 0;
  return WithFaultFlags(std::log(x), x == 0);
}
inline long double CheckedExp(long double x) {
  errno = 0;
  return WithFaultFlags(std::exp(x), false);
}
inline long double CheckedSqrt(long double x) {
  errno = 0;
  return WithFaultFlags(std::sqrt(x), false);
}
inline long double CheckedPower(long double x, long double y) {
  errno = 0;
  return WithFaultFlags(std::pow(x, y), x == 0);
}
inline long double CheckedArcCosh(long double x) {
  errno = 0;
  return WithFaultFlags(std::acosh(x), false);
}
inline long double CheckedArcTanh(long double x) {
  errno = 0;
  return WithFaultFlags(std::atanh(x), std::fabs(x) == 1);
}
