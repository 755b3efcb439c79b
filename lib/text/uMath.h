// Numeric helpers shared by the library, among them the growth rule of every growable array:
// capacities run 8, 16, 32, ... and shrink only to empty.
#pragma once

#include <cstddef>
#include <cstdint>

using TIndex = int32_t;

// True: resize the storage to the value now in newCount.
bool GrowCapacity(int32_t oldCapacity, int32_t& newCount);
// -1 for 0, else the smallest k with 2^k >= n.
int CeilLog2(uint32_t n);
// Nearest integer with ties to even, clamped to the 32-bit range.
int32_t RoundToInt(long double x);
int SignOf(long double x);
// Floored remainder: its sign follows y. The quotient must fit in 32 bits; y = 0 is outside.
long double FloorMod(long double x, long double y);
void DivModWide(uint64_t dividend, uint32_t divisor, uint32_t& quotient, uint32_t& remainder);
void DivModSmall(uint16_t dividend, uint8_t divisor, uint8_t& quotient, uint8_t& remainder);
bool SameMemory(const void* a, const void* b, size_t size);
void FillOrder(TIndex* items, int count);
void ReverseOrder(int32_t* items, int count);
void FillValue(int32_t* items, int count, int32_t value);
