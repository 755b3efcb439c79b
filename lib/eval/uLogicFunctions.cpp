/*
 * Registers the truth constants and the bitwise operations. Each operation is a fold, so any
 * number of arguments is combined from left to right, and a call with no argument gives the empty
 * vector.
 */
#include "eval/uLogicFunctions.h"

#include <string>

#include "eval/uFunctionTemplates.h"
#include "eval/uNamespace.h"

namespace {

long double False() { return 0; }
long double True() { return 1; }

// Because it is folded pairwise, nor over three arguments is nor(nor(a, b), c), not a three-way
// nor.
TVector VectorNor(const TVector& a, const TVector& b) { return VectorNot(VectorOr(a, b)); }

}  // namespace

void InitLogicFunctions() {
  const char* group = "Logic";
  const std::string article = "https://en.wikipedia.org/wiki/Bitwise_operation";
  const std::string truth = "https://en.wikipedia.org/wiki/Truth_value";
  AddFunction0(group, "false", ConstantRoutine<False>, truth);
  AddFunction0(group, "true", ConstantRoutine<True>, truth);
  AddFunctionN(group, "shl", FoldRoutine<VectorShl>, article + "#Bit_shifts");
  AddFunctionN(group, "shr", FoldRoutine<VectorShr>, article + "#Bit_shifts");
  AddFunctionN(group, "and", FoldRoutine<VectorAnd>, article + "#AND");
  AddFunctionN(group, "or", FoldRoutine<VectorOr>, article + "#OR");
  AddFunctionN(group, "nor", FoldRoutine<VectorNor>, "https://en.wikipedia.org/wiki/NOR_gate");
  AddFunctionN(group, "xor", FoldRoutine<VectorXor>, article + "#XOR");
  AddFunctionN(group, "xnor", FoldRoutine<VectorXnor>, "https://en.wikipedia.org/wiki/XNOR_gate");
}
