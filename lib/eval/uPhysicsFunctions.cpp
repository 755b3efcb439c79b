#include "eval/uPhysicsFunctions.h"

#include <span>

#include "eval/uNamespace.h"

namespace {

constexpr long double kStandardGravity = 9.80665L;  // m/s²
constexpr long double kEarthRadius = 6378000;       // m

// No argument: standard gravity; otherwise scaled by the distance from the earth's centre.
void Gravity(std::span<const TVector> args, TVector& result) {
  if (args.empty()) {
    result = NumToVector(kStandardGravity);
    return;
  }
  const long double distance = VectorToNum(args[0]);
  if (distance > 0) result = NumToVector(kStandardGravity / (distance / kEarthRadius));
}

}  // namespace

void InitPhysicsFunctions() {
  AddFunctionN("Physics", "Gravity", Gravity, "https://en.wikipedia.org/wiki/Standard_gravity");
}
