/*
 * Registers the arithmetic part of the language: the variable x, the IfElse conditional, the
 * comparisons, the constants E and C, the operator functions and the unary functions. Most
 * routines are vector operations wrapped by the shared templates. The comparisons, IfElse and x
 * are local routines. VariableX is a single static vector that XRoutine copies on every call.
 */
#include "eval/uMathFunctions.h"

#include <functional>

#include "eval/uFunctionTemplates.h"
#include "eval/uNamespace.h"

namespace {

constexpr const char* kWiki = "https://en.wikipedia.org/wiki/";

std::string Article(const char* title) { return std::string(kWiki) + title; }

// Only the first element of each vector is compared, and the result is 1 or 0 as a one-element
// vector. Compare is a standard functor such as std::less, built fresh for each call.
template <class Compare>
void ComparisonRoutine(const TVector& a, const TVector& b, TVector& result) {
  result = NumToVector(Compare{}(VectorToNum(a), VectorToNum(b)) ? 1 : 0);
}

long double EulerNumber() { return 2.7182818284590452354L; }
long double SpeedOfLight() { return 299792458.0L; }

// Copies the current contents of the shared X, so an empty X yields the empty vector, which the
// evaluator replaces with the caller's default.
void XRoutine(TVector& result) { result = VariableX(); }

// The routine receives all three values already computed. Only the condition's first element
// decides, and any nonzero value, such as 0.4, selects a.
void IfElseRoutine(const TVector& condition, const TVector& a, const TVector& b,
                   TVector& result) {
  result = VectorToNum(condition) != 0 ? a : b;
}

// Adds a one-element vector holding 1 through VectorPlus, so inc handles vectors and faults the
// same way plus does.
TVector Increment(const TVector& a) { return VectorPlus(a, NumToVector(1)); }
TVector Decrement(const TVector& a) { return VectorPlus(a, NumToVector(-1)); }

// The comparisons share the Arithmetic group with the operators, and each one takes exactly two
// arguments.
void AddComparisons() {
  const char* group = "Arithmetic";
  const std::string article = Article("Inequality_(mathematics)");
  AddFunction2(group, "Equal", ComparisonRoutine<std::equal_to<long double>>,
               Article("Equality_(mathematics)"));
  AddFunction2(group, "Greater", ComparisonRoutine<std::greater<long double>>, article);
  AddFunction2(group, "Less", ComparisonRoutine<std::less<long double>>, article);
  AddFunction2(group, "GreaterOrEqual", ComparisonRoutine<std::greater_equal<long double>>,
               article);
  AddFunction2(group, "LessOrEqual", ComparisonRoutine<std::less_equal<long double>>, article);
}

void AddOperators() {
  const char* group = "Arithmetic";
  AddFunction1(group, "neg", UnaryRoutine<VectorNeg>, Article("Additive_inverse"));
  AddFunction1(group, "inv", UnaryRoutine<VectorInv>, Article("Multiplicative_inverse"));
  AddFunction2(group, "plus", BinaryRoutine<VectorPlus>, Article("Addition"));
  AddFunction2(group, "minus", BinaryRoutine<VectorMinus>, Article("Subtraction"));
  AddFunction2(group, "mul", BinaryRoutine<VectorMul>, Article("Multiplication"));
  // The argument order is placed before the reference text, so the description says which argument
  // is the dividend and which the divisor.
  AddFunction2(group, "div", BinaryRoutine<VectorDiv>,
               "(Dividend;Divisor) " + Article("Division_(mathematics)"));
  AddFunction2(group, "mod", BinaryRoutine<VectorMod>,
               "(Dividend;Divisor) " + Article("Modulo_operation"));
  AddFunction2(group, "power", BinaryRoutine<VectorPower>,
               "(Base;Exponent) " + Article("Exponentiation"));
  // The base comes first, so log(2, 8) is 3.
  AddFunction2(group, "log", BinaryRoutine<VectorLog>, "(Base;Exponent) " + Article("Logarithm"));
}

void AddUnaryFunctions() {
  const char* group = "Arithmetic";
  AddFunction1(group, "ln", UnaryRoutine<VectorLn>, Article("Natural_logarithm"));
  AddFunction1(group, "sqr", UnaryRoutine<VectorSqr>, Article("Square_(algebra)"));
  AddFunction1(group, "sqrt", UnaryRoutine<VectorSqrt>, Article("Square_root"));
  AddFunction1(group, "trunc", UnaryRoutine<VectorTrunc>, Article("Truncation"));
  AddFunction1(group, "floor", UnaryRoutine<VectorFloor>, Article("Floor_and_ceiling_functions"));
  AddFunction1(group, "round", UnaryRoutine<VectorRound>, Article("Rounding"));
  AddFunction1(group, "ceil", UnaryRoutine<VectorCeil>, Article("Floor_and_ceiling_functions"));
  AddFunction1(group, "frac", UnaryRoutine<VectorFrac>, Article("Fractional_part"));
  AddFunction1(group, "abs", UnaryRoutine<VectorAbs>, Article("Absolute_value"));
  AddFunction1(group, "not", UnaryRoutine<VectorNot>, Article("Bitwise_operation#NOT"));
  AddFunction1(group, "inc", UnaryRoutine<Increment>, Article("Increment_and_decrement_operators"));
  AddFunction1(group, "dec", UnaryRoutine<Decrement>, Article("Increment_and_decrement_operators"));
  AddFunction1(group, "exp", UnaryRoutine<VectorExp>, Article("Exponential_function"));
  AddFunction1(group, "fact", UnaryRoutine<VectorFact>, Article("Factorial"));
  AddFunction1(group, "gamma", UnaryRoutine<VectorGamma>, Article("Gamma_function"));
}

}  // namespace

TVector& VariableX() {
  // This function-local static is created on first use and shared by every caller; nothing in this
  // code assigns it.
  static TVector x;
  return x;
}

void InitMathFunctions() {
  AddFunction0("Variable", "x", XRoutine, "Variable X.");
  // IfElse is the only three-argument function here, so it is the one registered with
  // AddFunction3.
  AddFunction3("Conditional Tests", "IfElse", IfElseRoutine, Article("Conditional_(computer_programming)"));
  AddComparisons();
  AddFunction0("Arithmetic", "E", ConstantRoutine<EulerNumber>,
               Article("E_(mathematical_constant)"));
  AddFunction0("Physics", "C", ConstantRoutine<SpeedOfLight>, Article("Speed_of_light"));
  AddOperators();
  AddUnaryFunctions();
}
