/*
 * Table tests of the numeric helpers, each case holding its input and the expected result.
 */
#include "text/uMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(MathTest, GrowCapacity) {
  struct Case {
    int32_t oldCapacity, newCount;
    bool result;
    int32_t after;
  } cases[] = {
      {0, 1, true, 8},   {8, 9, true, 16},   {16, 9, false, 9}, {16, 0, true, 0},
      {0, 0, false, 0},  {8, 8, false, 8},   {0, 8, true, 8},   {16, 17, true, 32},
      {0, 1000, true, 1024}, {1024, 1, false, 1},
  };
  // {16, 9} keeps the larger storage, {1024, 1} shows there is no shrink except to zero, and {0,
  // 1000} grows to 1024.
  for (const Case& c : cases) {
    int32_t count = c.newCount;
    EXPECT_EQ(GrowCapacity(c.oldCapacity, count), c.result) << c.oldCapacity << "," << c.newCount;
    EXPECT_EQ(count, c.after) << c.oldCapacity << "," << c.newCount;
  }
}

TEST(MathTest, CeilLog2) {
  // 0x80000001 is just above 2^31, so it needs 2^32 and gives 32.
  const std::pair<uint32_t, int> cases[] = {{0, -1}, {1, 0},  {2, 1},          {3, 2},
                                            {8, 3},  {9, 4},  {0x80000000u, 31}, {0x80000001u, 32}};
  for (auto [n, k] : cases) EXPECT_EQ(CeilLog2(n), k) << n;
}

TEST(MathTest, RoundToIntTiesToEvenAndClamps) {
  // Halves go to the even neighbour: 2.5 to 2, 3.5 to 4, -1.5 to -2. Values beyond the 32-bit
  // range, even by 0.4, clamp to its ends.
  const std::pair<long double, int32_t> cases[] = {
      {2.5L, 2},    {3.5L, 4},   {-2.5L, -2},       {0.5L, 0},
      {1.4999L, 1}, {-1.5L, -2}, {1e12L, 2147483647}, {-1e12L, -2147483647 - 1},
      {2147483647.4L, 2147483647}, {-2147483648.4L, -2147483647 - 1},
  };
  for (auto [x, r] : cases) EXPECT_EQ(RoundToInt(x), r) << static_cast<double>(x);
}

TEST(MathTest, SignOf) {
  EXPECT_EQ(SignOf(-0.0L), 0);
  EXPECT_EQ(SignOf(0.0L), 0);
  // NaN fails both comparisons and gives 0, as does negative zero.
  EXPECT_EQ(SignOf(std::numeric_limits<long double>::quiet_NaN()), 0);
  EXPECT_EQ(SignOf(-3.0L), -1);
  EXPECT_EQ(SignOf(1e-300L), 1);
}

TEST(MathTest, FloorModSignFollowsDivisor) {
  const struct {
    long double x, y, r;
  } cases[] = {{-1, 3, 2}, {1, -3, -2}, {7, 3, 1}, {-7, -3, -1}, {6, 3, 0}, {5.5L, 2, 1.5L}};
  for (const auto& c : cases) {
    EXPECT_EQ(FloorMod(c.x, c.y), c.r) << static_cast<double>(c.x) << " mod " << static_cast<double>(c.y);
  }
}

TEST(MathTest, DivModAndMemory) {
  uint32_t q, r;
  // The quotient 4294967294 is just below 2^32, so it fits the 32-bit output.
  DivModWide(4294967294999ull, 1000, q, r);
  EXPECT_EQ(q, 4294967294u);
  EXPECT_EQ(r, 999u);
  uint8_t q8, r8;
  DivModSmall(99, 10, q8, r8);
  EXPECT_EQ(q8, 9);
  EXPECT_EQ(r8, 9);
  const char a[] = "abcd";
  const char b[] = "abce";
  // The two strings differ only at index 3, 'd' against 'e'.
  EXPECT_TRUE(SameMemory(a, b, 3));
  EXPECT_FALSE(SameMemory(a, b, 4));
  EXPECT_TRUE(SameMemory(a, nullptr, 0));
}

TEST(MathTest, IndexArrays) {
  int32_t items[5];
  FillOrder(items, 5);
  EXPECT_EQ(items[4], 4);
  // After reversal the items are 4, 3, 2, 1, 0. Filling the first three with 7 then leaves
  // items[3] at 1.
  ReverseOrder(items, 5);
  EXPECT_EQ(items[0], 4);
  EXPECT_EQ(items[2], 2);
  EXPECT_EQ(items[4], 0);
  FillValue(items, 3, 7);
  EXPECT_EQ(items[2], 7);
  EXPECT_EQ(items[3], 1);
}
