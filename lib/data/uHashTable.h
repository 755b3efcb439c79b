// A direct-mapped table from 32-bit hashes to fixed-size value records: every hash has exactly
// one slot (hash mod slot count), with no probing or chaining; a later add to the same slot
// replaces the earlier entry. Values are copied in as raw bytes.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "data/uData.h"

class THashTable {
 public:
  THashTable(int32_t slotCount, int32_t valueSize);
  THashTable(const THashTable&) = delete;
  THashTable& operator=(const THashTable&) = delete;

  void Add(uint32_t hash, const void* value);
  // The stored value for hash, or none.
  void* Find(uint32_t hash);
  // There is never a second entry for a hash: advances the current slot and gives none.
  void* FindNext();

  template <class T>
  void AddValue(uint32_t hash, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "hash table values are raw bytes");
    Add(hash, &value);
  }

  int32_t GetSlotCount() const { return SlotCount; }
  int32_t GetCurrentSlot() const { return CurrentSlot; }

 private:
  int32_t SlotOf(uint32_t hash) const {
    return static_cast<int32_t>(hash % static_cast<uint32_t>(SlotCount));
  }

  int32_t SlotCount;
  TData Keys;
  TData Values;
  // Keys alone cannot tell a written slot with hash 0 from a never-written one.
  std::vector<bool> Written;
  int32_t CurrentSlot = -1;
};
