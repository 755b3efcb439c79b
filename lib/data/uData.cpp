/*
 * Storage for TData lives in one realloc'd block of Capacity items spaced at a power-of-two
 * stride, so an item's byte offset is its index shifted left by ItemShift. SetCount makes every
 * reallocation decision, and Insert and Add grow through it. Get, Put and Next only address items
 * below Count.
 */
#include "data/uData.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "text/uMath.h"

TData::TData(bool clearNew) : ClearNew(clearNew) {}

TData::~TData() { Clear(); }

void TData::SetItemSize(int32_t size) {
  if (size == ItemSize) return;
  // Items laid out at the old stride would be misread at the new one, so the array is emptied
  // first. For size 12, shift 4 gives stride 16.
  Clear();
  ItemSize = size;
  ItemShift = size > 0 ? CeilLog2(static_cast<uint32_t>(size)) : 0;
  ItemStride = size > 0 ? int32_t{1} << ItemShift : 0;
}

void TData::Clear() {
  std::free(Data);
  Data = nullptr;
  Count = 0;
  Capacity = 0;
}

void TData::SetCount(int32_t newCount) {
  int32_t capacity = newCount;
  if (!GrowCapacity(Capacity, capacity)) {
    Count = newCount;
    return;
  }
  if (capacity == 0) {
    Clear();
    return;
  }
  const size_t oldBytes = static_cast<size_t>(Capacity) * static_cast<size_t>(ItemStride);
  const size_t newBytes = static_cast<size_t>(capacity) * static_cast<size_t>(ItemStride);
  // With item size 0 the byte count is 0, so at least one byte is requested. If realloc fails, the
  // old block stays in Data.
  void* block = std::realloc(Data, newBytes == 0 ? 1 : newBytes);
  if (block == nullptr) throw std::bad_alloc();
  Data = static_cast<uint8_t*>(block);
  // Zeroing starts at the end of the old capacity, not at Count, so every newly reserved item
  // reads as zero later.
  if (ClearNew && newBytes > oldBytes) std::memset(Data + oldBytes, 0, newBytes - oldBytes);
  Capacity = capacity;
  Count = newCount;
}

void* TData::Insert(int32_t index) {
  if (ItemSize == 0) return nullptr;
  const int32_t before = Count;
  SetCount((index > before ? index : before) + 1);
  // Computed after SetCount because realloc may have moved Data.
  uint8_t* item = Data + (static_cast<size_t>(index) << ItemShift);
  if (index < before) {
    std::memmove(item + ItemStride, item, static_cast<size_t>(before - index) << ItemShift);
  }
  if (ClearNew) std::memset(item, 0, static_cast<size_t>(ItemSize));
  return item;
}

void* TData::Get(int32_t index) const {
  if (index >= Count || index < 0) return nullptr;
  return Data + (static_cast<size_t>(index) << ItemShift);
}

void TData::Put(int32_t index, const void* source) {
  void* item = Get(index);
  if (item != nullptr) std::memcpy(item, source, static_cast<size_t>(ItemSize));
}

void TData::Next(void*& item) const {
  if (item == nullptr) return;
  uint8_t* next = static_cast<uint8_t*>(item) + ItemStride;
  item = next < Data + (static_cast<size_t>(Count) << ItemShift) ? next : nullptr;
}
