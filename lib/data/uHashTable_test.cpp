/*
 * Tests of THashTable's one-slot-per-hash behaviour: hash 0, collisions that overwrite,
 * replacement of a same-hash entry, FindNext, and unsigned slot arithmetic.
 */
#include "data/uHashTable.h"

#include <gtest/gtest.h>

namespace {

struct Value {
  int32_t a;
  double b;
};

Value* Found(THashTable& t, uint32_t hash) { return static_cast<Value*>(t.Find(hash)); }

}  // namespace

TEST(HashTableTest, NewTableFindsNothing) {
  THashTable t(16, sizeof(Value));
  for (uint32_t h : {0u, 1u, 15u, 16u, 0xFFFFFFFFu}) EXPECT_EQ(t.Find(h), nullptr) << h;
}

TEST(HashTableTest, KeyOfHashZero) {
  THashTable t(16, sizeof(Value));
  EXPECT_EQ(t.Find(0), nullptr);
  t.AddValue(0u, Value{7, 1.5});
  ASSERT_NE(Found(t, 0), nullptr);
  EXPECT_EQ(Found(t, 0)->a, 7);
  // Hash 16 also maps to slot 0, but the stored key is 0, so nothing is found.
  EXPECT_EQ(t.Find(16), nullptr);  // same slot, different hash
}

TEST(HashTableTest, SlotCollisionOverwrites) {
  THashTable t(10240, sizeof(Value));
  t.AddValue(5u, Value{1, 0});
  t.AddValue(5u + 10240u, Value{2, 0});
  // Hashes 5 and 10245 share slot 5, and the second add replaced the first key.
  EXPECT_EQ(t.Find(5), nullptr);
  ASSERT_NE(Found(t, 5 + 10240), nullptr);
  EXPECT_EQ(Found(t, 5 + 10240)->a, 2);
  EXPECT_EQ(t.GetCurrentSlot(), 5);
}

TEST(HashTableTest, SameHashReplacesAndFindNextGivesNone) {
  THashTable t(7, sizeof(Value));
  t.AddValue(3u, Value{1, 0});
  t.AddValue(3u, Value{9, 2.5});
  Value* v = Found(t, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->a, 9);
  EXPECT_EQ(v->b, 2.5);
  EXPECT_EQ(t.FindNext(), nullptr);
  EXPECT_EQ(t.GetCurrentSlot(), 4);
  t.Find(100);
  EXPECT_EQ(t.FindNext(), nullptr);
}

TEST(HashTableTest, UnsignedSlotOfLargeHash) {
  THashTable t(10240, sizeof(Value));
  t.AddValue(0xFFFFFFFFu, Value{3, 0});
  // AddValue does not touch CurrentSlot; only Find sets it.
  EXPECT_EQ(t.GetCurrentSlot(), -1);
  ASSERT_NE(Found(t, 0xFFFFFFFFu), nullptr);
  // Taken unsigned, 4294967295 mod 10240 is slot 4095.
  EXPECT_EQ(t.GetCurrentSlot(), static_cast<int32_t>(0xFFFFFFFFu % 10240u));
}
