/*
 * Checks the function namespace: each built-in name lands in a slot of its own (its key modulo
 * kNamespaceSlots), lookups ignore letter case and match a name with an argument count, and
 * CallFunction picks a function by name and count or empties the result when none fits. Two tests
 * add names to the namespace the built-ins live in, so each first checks that its name's slot
 * holds no built-in. The last test shows which floating-point faults turn into exceptions and
 * which results stay plain infinities or zeros.
 */
#include "eval/uNamespace.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "EvalTestSupport.h"

namespace {

// Every name the namespace must hold after start-up; the first test counts 73 of them and checks
// that their slots differ.
const char* const kBuiltIns[] = {
    "x",       "IfElse",    "Equal",     "Greater",  "Less",     "GreaterOrEqual", "LessOrEqual",
    "E",       "C",         "neg",       "inv",      "plus",     "minus",          "mul",
    "div",     "mod",       "power",     "log",      "ln",       "sqr",            "sqrt",
    "trunc",   "floor",     "round",     "ceil",     "frac",     "abs",            "not",
    "inc",     "dec",       "exp",       "fact",     "gamma",    "false",          "true",
    "shl",     "shr",       "and",       "or",       "nor",      "xor",            "xnor",
    "PI",      "Sin",       "Cos",       "Tan",      "ArcSin",   "ArcCos",         "Sinh",
    "Cosh",    "Tanh",      "ArcSinh",   "ArcCosh",  "ArcTanh",  "Avg",            "AvgG",
    "AvgH",    "Count",     "Min",       "Max",      "Skew",     "Sum",            "dx",
    "Variance0", "ex",      "VarianceCoef", "Random", "Gravity", "Elo",            "ArcElo",
    "EloC",    "EloDif",    "EloPerfo"};

// Names with different keys can still share a slot, since the slot is the key modulo the slot
// count.
uint32_t SlotOf(const char* name) { return FunctionKey(name) % kNamespaceSlots; }

// The set is as large as the name list only if no two built-ins share a slot.
std::set<uint32_t> BuiltInSlots() {
  std::set<uint32_t> slots;
  for (const char* name : kBuiltIns) slots.insert(SlotOf(name));
  return slots;
}

// The two callbacks differ only in writing 1 or 2, which shows which registration answered.
void NoResult(TVector& result) { result = NumToVector(1); }
void OtherResult(TVector& result) { result = NumToVector(2); }

TEST(NamespaceTest, EveryBuiltInHasASlotOfItsOwn) {
  ASSERT_EQ(std::size(kBuiltIns), 73u);
  EXPECT_EQ(BuiltInSlots().size(), 73u);
  for (const char* name : kBuiltIns) {
    const TFunction* f = FindFunction(name, kAnyArgCount);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->Name, name);
  }
}

TEST(NamespaceTest, LookupIgnoresCaseAndMatchesArgumentCounts) {
  const TFunction* sqrt = FindFunction("sqrt", 1);
  ASSERT_NE(sqrt, nullptr);
  EXPECT_EQ(FindFunction("SQRT", 1), sqrt);
  EXPECT_EQ(FindFunction("Sqrt", kAnyArgCount), sqrt);
  // sqrt takes one argument only, while Max takes any count, even none.
  EXPECT_EQ(FindFunction("sqrt", 2), nullptr);
  EXPECT_TRUE(FunctionExists("Max", 5));
  EXPECT_TRUE(FunctionExists("Max", 0));
  EXPECT_FALSE(FunctionExists("foo"));
  EXPECT_EQ(sqrt->Group, "Arithmetic");
  EXPECT_EQ(FindFunction("x", 0)->Description, "Variable X.");
  // rfind from position 0 can only match at the start, so this checks that the description begins
  // with the argument list.
  EXPECT_EQ(FindFunction("div", 2)->Description.rfind("(Dividend;Divisor)", 0), 0u);
}

TEST(NamespaceTest, CallFunctionByArgumentCount) {
  const TVector four = NumToVector(4);
  // The result starts non-empty to show that a call finding no function clears it instead of
  // leaving it.
  TVector result = {7};
  CallFunction("sqrt", std::vector<TVector>{four, four}, result);
  EXPECT_TRUE(result.empty());
  CallFunction("unknown", std::vector<TVector>{four}, result);
  EXPECT_TRUE(result.empty());
  CallFunction("SQRT", std::vector<TVector>{four}, result);
  EXPECT_EQ(result, NumToVector(2));
  CallFunction("max", std::vector<TVector>{four, NumToVector(9), four}, result);
  EXPECT_EQ(result, NumToVector(9));
  CallFunction("PI", {}, result);
  EXPECT_TRUE(testsupport::NearlyEqual(VectorToNum(result), 3.14159265358979323846L));
}

TEST(NamespaceTest, SameKeyReplacesTheEarlierFunction) {
  // "B0" and "AO" share a key (31 * 'B' + '0' = 31 * 'A' + 'O'); their slot holds no built-in.
  ASSERT_EQ(FunctionKey("B0"), FunctionKey("AO"));
  // A free slot keeps the two registrations below from displacing a built-in.
  ASSERT_EQ(BuiltInSlots().count(SlotOf("B0")), 0u);
  AddFunction0("Test", "B0", NoResult, "");
  AddFunction0("Test", "AO", OtherResult, "");
  const TFunction* f = FindFunction("b0", 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Name, "AO");
  TVector result;
  CallFunction("B0", {}, result);
  EXPECT_EQ(result, NumToVector(2));
}

TEST(NamespaceTest, CountOutsideTheFormsRaises) {
  ASSERT_EQ(BuiltInSlots().count(SlotOf("FiveArgs")), 0u);
  // Registered for exactly five arguments, the function is found by name and count, yet
  // CallFunction has no calling form for that count and throws.
  AddFunction("Test", "FiveArgs", 5, reinterpret_cast<TCallback>(NoResult), "");
  const std::vector<TVector> args(5, NumToVector(1));
  TVector result;
  try {
    CallFunction("FiveArgs", args, result);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid number of function arguments.");
  }
}

TEST(NamespaceTest, FloatingPointFaultsBecomeExceptions) {
  // Arguments are taken by value, so a braced list such as {{0}} builds one one-element vector per
  // argument.
  const auto call = [](const char* name, std::vector<TVector> args) {
    TVector result;
    CallFunction(name, args, result);
    return result;
  };
  EXPECT_THROW(call("ln", {{0}}), EZeroDivide);
  EXPECT_THROW(call("ln", {{-1}}), EInvalidOp);
  EXPECT_THROW(call("sqrt", {{-1}}), EInvalidOp);
  EXPECT_THROW(call("ArcSin", {{2}}), EInvalidOp);
  EXPECT_THROW(call("exp", {{20000}}), EOverflow);
  EXPECT_THROW(call("gamma", {{0}}), EZeroDivide);
  EXPECT_THROW(call("gamma", {{-2}}), EZeroDivide);
  EXPECT_THROW(call("gamma", {{2000}}), EOverflow);
  // A non-whole exponent goes through the logarithm of the base, which faults for -8; 0 to the
  // power -1 takes the whole-exponent path and divides 1 by 0.
  EXPECT_THROW(call("power", {{-8}, {0.5L}}), EInvalidOp);
  EXPECT_THROW(call("power", {{0}, {-1}}), EZeroDivide);
  EXPECT_THROW(call("Cosh", {{20000}}), EOverflow);
  // Underflow and inexact results are not faults; nor are the infinities of division.
  EXPECT_EQ(call("exp", {{-20000}}), NumToVector(0));
  EXPECT_EQ(call("div", {{1}, {3}}).size(), 1u);
  EXPECT_EQ(call("div", {{1}, {0}}), NumToVector(testsupport::kInf));
  EXPECT_EQ(call("mod", {{1}, {0}}), NumToVector(testsupport::kInf));
}

}  // namespace
