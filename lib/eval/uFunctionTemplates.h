// Adapters that turn the vector operations into namespace routines, shared by the function
// libraries.
#pragma once

#include <span>

#include "eval/uVector.h"

template <TVector (*Op)(const TVector&)>
void UnaryRoutine(const TVector& a, TVector& result) {
  result = Op(a);
}

template <TVector (*Op)(const TVector&, const TVector&)>
void BinaryRoutine(const TVector& a, const TVector& b, TVector& result) {
  result = Op(a, b);
}

// A function of the first element, as a one-element result.
template <long double (*F)(long double)>
void ScalarRoutine(const TVector& a, TVector& result) {
  result = NumToVector(F(VectorToNum(a)));
}

// A constant; the value comes from a function because clang takes no floating template arguments.
template <long double (*Value)()>
void ConstantRoutine(TVector& result) {
  result = NumToVector(Value());
}

// No argument: empty; otherwise the first argument combined with each further one in order.
template <TVector (*Op)(const TVector&, const TVector&)>
void FoldRoutine(std::span<const TVector> args, TVector& result) {
  if (args.empty()) return;
  result = args[0];
  for (size_t i = 1; i < args.size(); ++i) result = Op(result, args[i]);
}
