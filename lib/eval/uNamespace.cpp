/*
 * Keeps one lazily created registry: a direct-mapped hash table whose values point to TFunction
 * records owned by a vector. The AddFunction variants cast their typed callbacks to one generic
 * pointer and store the argument count. A lookup hashes the upper-cased name and then checks the
 * count. CallFunction clears the fault flags, casts the callback back according to its count, and
 * turns any flag the routine raised into an exception. Functions must be registered before they
 * are looked up, and ReleaseNamespace frees them all.
 */
#include "eval/uNamespace.h"

#include <cctype>
#include <cfenv>
#include <memory>
#include <vector>

#include "data/uHashTable.h"
#include "text/uStrings.h"

namespace {

struct TNamespace {
  // Each slot stores one pointer-sized value: the address of a record owned by Functions.
  THashTable Table{kNamespaceSlots, static_cast<int32_t>(sizeof(const TFunction*))};
  // The table holds pointers; a replaced function stays owned here until release.
  std::vector<std::unique_ptr<TFunction>> Functions;
};

TNamespace* gNamespace = nullptr;

// Turns the processor's sticky fault flags, set by the routine just called, into exceptions.
void RaiseFloatingPointFault() {
  // Only invalid operation, division by zero and overflow count; underflow and inexact results are
  // ignored. Every flag is cleared before throwing so the next call starts clean. Invalid
  // operation takes precedence over division by zero, which takes precedence over overflow.
  const int flags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (flags == 0) return;
  std::feclearexcept(FE_ALL_EXCEPT);
  if (flags & FE_INVALID) throw EInvalidOp();
  if (flags & FE_DIVBYZERO) throw EZeroDivide();
  throw EOverflow();
}

void Invoke(const TFunction& f, std::span<const TVector> args, TVector& result) {
  // The stored count decides which signature the generic pointer is cast back to; any count other
  // than 0..3 or -1 throws.
  switch (f.ArgCount) {
    case 0: reinterpret_cast<TCallback0>(f.Callback)(result); break;
    case 1: reinterpret_cast<TCallback1>(f.Callback)(args[0], result); break;
    case 2: reinterpret_cast<TCallback2>(f.Callback)(args[0], args[1], result); break;
    case 3: reinterpret_cast<TCallback3>(f.Callback)(args[0], args[1], args[2], result); break;
    case kAnyArgCount: reinterpret_cast<TCallbackN>(f.Callback)(args, result); break;
    default: throw std::runtime_error("Invalid number of function arguments.");
  }
}

}  // namespace

uint32_t FunctionKey(std::string_view name) {
  return TextHash(UpperCase(std::string(name)));
}

void AddFunction(const std::string& group, const std::string& name, int32_t argCount,
                 TCallback callback, const std::string& description) {
  // The first registration creates the registry, so there is no separate start-up step.
  if (gNamespace == nullptr) gNamespace = new TNamespace;
  auto function = std::make_unique<TFunction>(TFunction{name, group, argCount, callback,
                                                        description});
  // The address is taken before the unique_ptr moves into the vector. Only the owning pointer
  // moves, so the record itself keeps that address.
  const TFunction* entry = function.get();
  gNamespace->Functions.push_back(std::move(function));
  // Names that differ only in case get the same key, so "Pi" and "PI" reach one entry.
  gNamespace->Table.AddValue(FunctionKey(name), entry);
}

void AddFunction0(const std::string& group, const std::string& name, TCallback0 callback,
                  const std::string& description) {
  AddFunction(group, name, 0, reinterpret_cast<TCallback>(callback), description);
}

void AddFunction1(const std::string& group, const std::string& name, TCallback1 callback,
                  const std::string& description) {
  AddFunction(group, name, 1, reinterpret_cast<TCallback>(callback), description);
}

void AddFunction2(const std::string& group, const std::string& name, TCallback2 callback,
                  const std::string& description) {
  AddFunction(group, name, 2, reinterpret_cast<TCallback>(callback), description);
}

void AddFunction3(const std::string& group, const std::string& name, TCallback3 callback,
                  const std::string& description) {
  AddFunction(group, name, 3, reinterpret_cast<TCallback>(callback), description);
}

void AddFunctionN(const std::string& group, const std::string& name, TCallbackN callback,
                  const std::string& description) {
  AddFunction(group, name, kAnyArgCount, reinterpret_cast<TCallback>(callback), description);
}

const TFunction* FindFunctionByKey(uint32_t key, int32_t argCount) {
  if (gNamespace == nullptr) return nullptr;
  const void* slot = gNamespace->Table.Find(key);
  if (slot == nullptr) return nullptr;
  const TFunction* f = *static_cast<const TFunction* const*>(slot);
  // A request for any count, or a function that takes any count, always matches; otherwise the
  // counts must be equal. For example, and with three arguments finds its -1 entry.
  if (argCount != kAnyArgCount && f->ArgCount != kAnyArgCount && f->ArgCount != argCount) {
    return nullptr;
  }
  return f;
}

const TFunction* FindFunction(std::string_view name, int32_t argCount) {
  return FindFunctionByKey(FunctionKey(name), argCount);
}

bool FunctionExists(std::string_view name, int32_t argCount) {
  return FindFunction(name, argCount) != nullptr;
}

void CallFunction(std::string_view name, std::span<const TVector> args, TVector& result) {
  // The result is cleared first, so an unknown name or count leaves the empty vector, and a
  // routine always starts from an empty result.
  result.clear();
  const TFunction* f = FindFunction(name, static_cast<int32_t>(args.size()));
  if (f == nullptr || f->Callback == nullptr) return;
  // Clearing here keeps flags left over from earlier work from being blamed on this routine.
  std::feclearexcept(FE_ALL_EXCEPT);
  Invoke(*f, args, result);
  RaiseFloatingPointFault();
}

void ReleaseNamespace() {
  // Deleting the registry frees every record, so pointers returned by FindFunction must not be
  // used afterwards; the next AddFunction starts a fresh registry.
  delete gNamespace;
  gNamespace = nullptr;
}
