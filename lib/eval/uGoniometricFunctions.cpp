/*
 * Supplies the trigonometric, inverse trigonometric, hyperbolic and inverse hyperbolic functions
 * as scalar routines and registers each one under its expression name. ScalarRoutine reads the
 * first element of the argument and wraps the result in a one-element vector. A fault reaches the
 * caller as a processor flag, which CallFunction turns into an exception. For that reason the
 * exponential and area forms go through the checked wrappers, since the C library may report their
 * errors through errno alone.
 */
#include "eval/uGoniometricFunctions.h"

#include <cmath>
#include <string>

#include "eval/uFloatFaults.h"
#include "eval/uFunctionTemplates.h"
#include "eval/uNamespace.h"

namespace {

// Below this the exponential forms lose every digit, so the exact limits are given.
constexpr long double kTiny = 1E-16L;

long double Pi() { return 3.1415926535897932385L; }
long double Sine(long double x) { return std::sin(x); }
long double Cosine(long double x) { return std::cos(x); }
long double Tangent(long double x) { return std::tan(x); }
long double ArcSine(long double x) { return std::asin(x); }
long double ArcCosine(long double x) { return std::acos(x); }

// Both exponentials go through CheckedExp, so a result past the long double range raises the
// overflow flag. For example, Sinh(20000) makes exp(20000) infinite and ends as EOverflow.
long double HyperbolicSine(long double x) {
  if (std::fabs(x) <= kTiny) return 0;
  return (CheckedExp(x) - CheckedExp(-x)) / 2;
}

long double HyperbolicCosine(long double x) {
  if (std::fabs(x) <= kTiny) return 1;
  return (CheckedExp(x) + CheckedExp(-x)) / 2;
}

long double HyperbolicTangent(long double x) {
  if (std::fabs(x) <= kTiny) return 0;
  // The cosine is computed and tested first, so for a large |x| the overflow it flagged is the
  // only fault; the sine is only computed when the cosine is finite.
  const long double cosine = HyperbolicCosine(x);
  // The exponentials overflowed (and said so): dividing infinities would add an invalid
  // operation that hides the overflow, which is the fault that arose.
  if (std::isinf(cosine)) return x > 0 ? 1 : -1;
  return HyperbolicSine(x) / cosine;
}

long double AreaSine(long double x) { return std::asinh(x); }
// acosh below 1 and atanh at ±1 may report only through errno; the checked forms raise invalid
// operation and division by zero, so ArcTanh(1) becomes EZeroDivide.
long double AreaCosine(long double x) { return CheckedArcCosh(x); }
long double AreaTangent(long double x) { return CheckedArcTanh(x); }

std::string Article(const char* title) {
  return std::string("https://en.wikipedia.org/wiki/") + title;
}

}  // namespace

// PI takes no argument and every other name takes exactly one; the description passed with each is
// a reference text.
void InitGoniometricFunctions() {
  const char* group = "Goniometic";
  const std::string trig = Article("Trigonometric_functions");
  const std::string inverse = Article("Inverse_trigonometric_functions");
  const std::string hyperbolic = Article("Hyperbolic_functions");
  const std::string area = Article("Inverse_hyperbolic_functions");
  AddFunction0(group, "PI", ConstantRoutine<Pi>, Article("Pi"));
  AddFunction1(group, "Sin", ScalarRoutine<Sine>, trig);
  AddFunction1(group, "Cos", ScalarRoutine<Cosine>, trig);
  AddFunction1(group, "Tan", ScalarRoutine<Tangent>, trig);
  AddFunction1(group, "ArcSin", ScalarRoutine<ArcSine>, inverse);
  AddFunction1(group, "ArcCos", ScalarRoutine<ArcCosine>, inverse);
  AddFunction1(group, "Sinh", ScalarRoutine<HyperbolicSine>, hyperbolic);
  AddFunction1(group, "Cosh", ScalarRoutine<HyperbolicCosine>, hyperbolic);
  AddFunction1(group, "Tanh", ScalarRoutine<HyperbolicTangent>, hyperbolic);
  AddFunction1(group, "ArcSinh", ScalarRoutine<AreaSine>, area);
  AddFunction1(group, "ArcCosh", ScalarRoutine<AreaCosine>, area);
  AddFunction1(group, "ArcTanh", ScalarRoutine<AreaTangent>, area);
}
