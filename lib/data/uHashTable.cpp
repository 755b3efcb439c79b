/*
 * Keys and values are kept in two TData arrays sized to the slot count up front, plus a per-slot
 * written flag. Find records the slot it probed in CurrentSlot, even on a miss.
 */
#include "data/uHashTable.h"

#include <cstring>

// A slot count below 1 becomes 1, so SlotOf never divides by zero. Written can use SlotCount
// because SlotCount is declared first.
THashTable::THashTable(int32_t slotCount, int32_t valueSize)
    : SlotCount(slotCount > 0 ? slotCount : 1), Keys(true), Values(true),
      Written(static_cast<size_t>(SlotCount), false) {
  Keys.SetItemType<uint32_t>();
  Values.SetItemSize(valueSize);
  Keys.SetCount(SlotCount);
  Values.SetCount(SlotCount);
}

void THashTable::Add(uint32_t hash, const void* value) {
  const int32_t slot = SlotOf(hash);
  *Keys.GetAs<uint32_t>(slot) = hash;
  Values.Put(slot, value);
  Written[static_cast<size_t>(slot)] = true;
}

void* THashTable::Find(uint32_t hash) {
  CurrentSlot = SlotOf(hash);
  if (!Written[static_cast<size_t>(CurrentSlot)]) return nullptr;
  if (*Keys.GetAs<uint32_t>(CurrentSlot) != hash) return nullptr;
  return Values.Get(CurrentSlot);
}

void* THashTable::FindNext() {
  ++CurrentSlot;
  return nullptr;
}
