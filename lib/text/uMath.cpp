/*
 * Small numeric helpers: the capacity rule for growable arrays, rounding, sign, floored remainder,
 * division with quotient and remainder, and fills of index arrays.
 */
#include "text/uMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool GrowCapacity(int32_t oldCapacity, int32_t& newCount) {
  if (oldCapacity < newCount) {
    // Grows to the next power of two that is at least newCount, never below 8. For 9, CeilLog2
    // gives 4, so the capacity is 16; for 1 it gives 0, so 1, which is raised to 8.
    const int32_t power = int32_t{1} << CeilLog2(static_cast<uint32_t>(newCount));
    newCount = std::max(power, int32_t{8});
    return true;
  }
  // A smaller count keeps the existing storage. Only a drop to zero from a nonzero capacity asks
  // for a resize.
  return oldCapacity > newCount && newCount == 0;
}

int CeilLog2(uint32_t n) {
  if (n == 0) return -1;
  // The shift is done in 64 bits, so an n above 2^31 yields 32 without overflow.
  int k = 0;
  while ((uint64_t{1} << k) < n) ++k;
  return k;
}

int32_t RoundToInt(long double x) {
  // Clamping comes before the cast, because converting an out-of-range value to int32_t is
  // undefined. NaN fails both comparisons and gets 0.
  if (x > 2147483647.0L) return 2147483647;
  if (x < -2147483648.0L) return -2147483647 - 1;
  if (std::isnan(x)) return 0;
  return static_cast<int32_t>(std::nearbyint(x));  // default rounding: ties to even
}

int SignOf(long double x) {
  if (x > 0) return 1;
  if (x < 0) return -1;
  return 0;
}

long double FloorMod(long double x, long double y) {
  // Example: x = -1, y = 3 gives floor(-1/3) = -1, and -1 - 3 * -1 = 2.
  const auto quotient = static_cast<int32_t>(std::floor(x / y));
  return x - y * quotient;
}

void DivModWide(uint64_t dividend, uint32_t divisor, uint32_t& quotient, uint32_t& remainder) {
  quotient = static_cast<uint32_t>(dividend / divisor);
  remainder = static_cast<uint32_t>(dividend % divisor);
}

void DivModSmall(uint16_t dividend, uint8_t divisor, uint8_t& quotient, uint8_t& remainder) {
  quotient = static_cast<uint8_t>(dividend / divisor);
  remainder = static_cast<uint8_t>(dividend % divisor);
}

bool SameMemory(const void* a, const void* b, size_t size) {
  // With size 0 memcmp is not called, so a null pointer may be passed in that case.
  return size == 0 || std::memcmp(a, b, size) == 0;
}

void FillOrder(TIndex* items, int count) {
  for (int i = 0; i < count; ++i) items[i] = i;
}

void ReverseOrder(int32_t* items, int count) {
  if (count > 1) std::reverse(items, items + count);
}

void FillValue(int32_t* items, int count, int32_t value) {
  if (count > 0) std::fill(items, items + count, value);
}
