// The registry of the functions that expressions call: every operator and every named function.
// One process-wide direct-mapped table keyed by the hash of the upper-cased name; the function
// libraries fill it at start-up and it is only read afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "eval/uVector.h"

// The floating-point faults of a built-in function (the processor's invalid-operation,
// division-by-zero and overflow exceptions). Underflow and loss of precision are not faults.
class EMathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EInvalidOp : public EMathError {
 public:
  EInvalidOp() : EMathError("Invalid floating point operation") {}
};
class EZeroDivide : public EMathError {
 public:
  EZeroDivide() : EMathError("Floating point division by zero") {}
};
class EOverflow : public EMathError {
 public:
  EOverflow() : EMathError("Floating point overflow") {}
};

// Routine forms by argument count; the routine fills Result, which is empty on entry.
using TCallback = void (*)();
using TCallback0 = void (*)(TVector& result);
using TCallback1 = void (*)(const TVector& a, TVector& result);
using TCallback2 = void (*)(const TVector& a, const TVector& b, TVector& result);
using TCallback3 = void (*)(const TVector& a, const TVector& b, const TVector& c,
                            TVector& result);
// Any number of arguments; args.size() - 1 is the index of the last one.
using TCallbackN = void (*)(std::span<const TVector> args, TVector& result);

struct TFunction {
  std::string Name;
  std::string Group;
  int32_t ArgCount = 0;  // 0..3, or -1 for any number
  TCallback Callback = nullptr;
  std::string Description;
};

inline constexpr int32_t kNamespaceSlots = 10240;
inline constexpr int32_t kAnyArgCount = -1;

void AddFunction(const std::string& group, const std::string& name, int32_t argCount,
                 TCallback callback, const std::string& description);
void AddFunction0(const std::string& group, const std::string& name, TCallback0 callback,
                  const std::string& description);
void AddFunction1(const std::string& group, const std::string& name, TCallback1 callback,
                  const std::string& description);
void AddFunction2(const std::string& group, const std::string& name, TCallback2 callback,
                  const std::string& description);
void AddFunction3(const std::string& group, const std::string& name, TCallback3 callback,
                  const std::string& description);
void AddFunctionN(const std::string& group, const std::string& name, TCallbackN callback,
                  const std::string& description);

// The key of a name: TextHash of the upper-cased name. Its slot is the key mod kNamespaceSlots.
uint32_t FunctionKey(std::string_view name);
// argCount -1 asks for any count; a function registered for any count matches every request.
const TFunction* FindFunction(std::string_view name, int32_t argCount);
const TFunction* FindFunctionByKey(uint32_t key, int32_t argCount);
bool FunctionExists(std::string_view name, int32_t argCount = kAnyArgCount);

// Calls the function registered under name for args.size() arguments; an unknown name or
// count gives the empty vector. A floating-point fault inside the routine leaves as EMathError.
void CallFunction(std::string_view name, std::span<const TVector> args, TVector& result);

void ReleaseNamespace();
