/*
 * Unit tests for TData with int32_t items (the default item size 4) and two struct types. They
 * check capacity growth, zeroing under ClearNew, item shifting on Insert, bounds handling of Get
 * and Put, and the power-of-two stride.
 */
#include "data/uData.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int32_t* IntAt(const TData& d, int32_t i) { return d.GetAs<int32_t>(i); }

void FillInts(TData& d, int n) {
  for (int i = 0; i < n; ++i) *d.AddAs<int32_t>() = i + 1;
}

}  // namespace

TEST(DataTest, AddOnNewArray) {
  TData d;
  EXPECT_EQ(d.GetCapacity(), 0);
  int32_t* item = d.AddAs<int32_t>();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(*item, 0);
  EXPECT_EQ(d.GetCount(), 1);
  // The first add on an empty array already reserves 8 items.
  EXPECT_EQ(d.GetCapacity(), 8);
}

TEST(DataTest, InsertMovesItemsUp) {
  TData d;
  FillInts(d, 3);
  *IntAt(d, 1) = 20;
  // Before the insert the items are 1, 20, 3; after it they are 0, 1, 20, 3.
  int32_t* item = static_cast<int32_t*>(d.Insert(0));
  EXPECT_EQ(*item, 0);  // zeroed
  EXPECT_EQ(d.GetCount(), 4);
  EXPECT_EQ(*IntAt(d, 1), 1);
  EXPECT_EQ(*IntAt(d, 2), 20);
  EXPECT_EQ(*IntAt(d, 3), 3);
}

TEST(DataTest, InsertBeyondCountZeroesNewStorage) {
  TData d;
  d.Insert(5);
  EXPECT_EQ(d.GetCount(), 6);
  // Growing from capacity 0 zeroes the whole new block, so items 0 to 4 below the inserted one
  // read 0 as well.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(*IntAt(d, i), 0);
  // Without ClearNew the new item is not zeroed, but the array works the same.
  TData raw(false);
  *static_cast<int32_t*>(raw.Insert(2)) = 9;
  EXPECT_EQ(raw.GetCount(), 3);
  EXPECT_EQ(*raw.GetAs<int32_t>(2), 9);
}

TEST(DataTest, SetCountKeepsOrReleasesStorage) {
  TData d;
  FillInts(d, 10);
  EXPECT_EQ(d.GetCapacity(), 16);
  d.SetCount(2);
  // Shrinking Count keeps the block and the items under the new count.
  EXPECT_EQ(d.GetCapacity(), 16);
  EXPECT_EQ(*IntAt(d, 1), 2);
  d.SetCount(0);
  EXPECT_EQ(d.GetCapacity(), 0);
  EXPECT_EQ(d.GetData(), nullptr);
  FillInts(d, 3);
  d.Clear();
  EXPECT_EQ(d.GetCount(), 0);
  EXPECT_EQ(d.GetCapacity(), 0);
}

TEST(DataTest, GrowingZeroesTheWholeAddedPart) {
  TData d;
  FillInts(d, 8);
  d.SetCount(9);  // capacity 16: items 8..15 are zero
  EXPECT_EQ(*IntAt(d, 8), 0);
  d.SetCount(16);
  // Reaching 16 needs no realloc, so item 15 still holds the zero written when capacity grew at a
  // count of 9.
  EXPECT_EQ(*IntAt(d, 15), 0);
  EXPECT_EQ(*IntAt(d, 7), 8);
}

TEST(DataTest, GetPutFirstNext) {
  TData d;
  EXPECT_EQ(d.First(), nullptr);
  FillInts(d, 3);
  EXPECT_EQ(d.Get(3), nullptr);
  const int32_t v = 42;
  d.Put(1, &v);
  d.Put(3, &v);  // beyond Count: nothing
  EXPECT_EQ(d.GetCount(), 3);
  int sum = 0;
  int visited = 0;
  for (void* p = d.First(); p != nullptr; d.Next(p)) {
    sum += *static_cast<int32_t*>(p);
    ++visited;
  }
  EXPECT_EQ(visited, 3);
  // Put(1) turns 1, 2, 3 into 1, 42, 3, and Put(3) is out of range and ignored, so the sum is 46.
  EXPECT_EQ(sum, 1 + 42 + 3);
}

TEST(DataTest, StrideIsItemSizeRoundedToPowerOfTwo) {
  struct Twelve {
    int32_t a, b, c;
  };
  struct TwentyFour {
    double a, b, c;
  };
  const std::pair<int, int> sizes[] = {{4, 4}, {12, 16}, {24, 32}, {1, 1}, {3, 4}, {64, 64}};
  for (auto [size, stride] : sizes) {
    TData d;
    d.SetItemSize(size);
    EXPECT_EQ(d.GetItemStride(), stride) << size;
  }
  TData d;
  d.SetItemType<Twelve>();
  for (int i = 0; i < 5; ++i) *d.AddAs<Twelve>() = {i, i * 2, i * 3};
  EXPECT_EQ(static_cast<char*>(d.Get(1)) - static_cast<char*>(d.Get(0)), 16);
  // Item 4 holds {4, 8, 12}; after Insert(0) it sits at index 5.
  EXPECT_EQ(d.GetAs<Twelve>(4)->c, 12);
  d.Insert(0);
  EXPECT_EQ(d.GetAs<Twelve>(5)->b, 8);  // moved by whole strides
  d.SetItemType<TwentyFour>();           // a new size empties the array
  EXPECT_EQ(d.GetCount(), 0);
  EXPECT_EQ(d.GetItemStride(), 32);
}

TEST(DataTest, ZeroItemSizeInsertsNothing) {
  TData d;
  d.SetItemSize(0);
  // Insert returns before calling SetCount, so Count stays 0.
  EXPECT_EQ(d.Insert(0), nullptr);
  EXPECT_EQ(d.GetCount(), 0);
}
