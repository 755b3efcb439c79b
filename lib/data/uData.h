// A growable array of fixed-size items in one contiguous block of raw memory. Items are plain
// bytes to the array: it never copies, initialises or releases anything inside an item, so the
// typed accessors accept trivially copyable types only. Item i lies at Data + i * ItemStride,
// the stride being the item size rounded up to a power of two.
#pragma once

#include <cstdint>
#include <type_traits>

class TData {
 public:
  explicit TData(bool clearNew = true);
  ~TData();
  TData(const TData&) = delete;
  TData& operator=(const TData&) = delete;

  void SetItemSize(int32_t size);
  void Clear();
  void SetCount(int32_t newCount);
  // Room for one item at index (items from index on move up); none when the item size is 0.
  void* Insert(int32_t index);
  void* Add() { return Insert(Count); }
  void* Get(int32_t index) const;
  void Put(int32_t index, const void* source);
  void* First() const { return Get(0); }
  // Advances item by one stride; none after the last item in use.
  void Next(void*& item) const;

  int32_t GetCount() const { return Count; }
  int32_t GetCapacity() const { return Capacity; }
  int32_t GetItemSize() const { return ItemSize; }
  int32_t GetItemStride() const { return ItemStride; }
  void* GetData() const { return Data; }

  // Typed use: the item size is that of T.
  template <class T>
  void SetItemType() {
    static_assert(std::is_trivially_copyable_v<T>, "TData holds trivially copyable items only");
    SetItemSize(static_cast<int32_t>(sizeof(T)));
  }
  template <class T>
  T* GetAs(int32_t index) const {
    static_assert(std::is_trivially_copyable_v<T>, "TData holds trivially copyable items only");
    return static_cast<T*>(Get(index));
  }
  template <class T>
  T* AddAs() {
    static_assert(std::is_trivially_copyable_v<T>, "TData holds trivially copyable items only");
    return static_cast<T*>(Add());
  }

 private:
  uint8_t* Data = nullptr;
  bool ClearNew;
  int32_t ItemSize = 4;
  int32_t ItemShift = 2;
  int32_t ItemStride = 4;
  int32_t Count = 0;
  int32_t Capacity = 0;
};
