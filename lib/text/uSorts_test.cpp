/*
 * Tests the index merge sort and the sorted-text search: inputs of fewer than two entries,
 * stability with reverse, byte-order comparison of texts, keeping and releasing the per-thread
 * merge buffer, sorts on several threads at once, and FindInSorted results including an empty
 * array.
 */
#include "text/uSorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The expected orders below depend on this holding 0..n-1.
std::vector<TIndex> Order(int n) {
  std::vector<TIndex> v(static_cast<size_t>(n));
  FillOrder(v.data(), n);
  return v;
}

}  // namespace

TEST(SortsTest, FewerThanTwoEntriesUnchanged) {
  std::vector<TIndex> one = {5};
  // Even a comparator that always answers "after" leaves fewer than two entries untouched.
  SortIndexes(one, [](TIndex, TIndex) { return 1; }, true);
  EXPECT_EQ(one, std::vector<TIndex>{5});
  std::vector<TIndex> none;
  SortIndexes(none, [](TIndex, TIndex) { return 1; }, true);
  EXPECT_TRUE(none.empty());
}

TEST(SortsTest, StableAndReverse) {
  // Keys with ties: entries 1, 3 and 4 share key 1.
  const std::vector<int> keys = {2, 1, 3, 1, 1, 0};
  auto compare = [&](TIndex a, TIndex b) { return keys[static_cast<size_t>(a)] - keys[static_cast<size_t>(b)]; };
  std::vector<TIndex> ascending = Order(6);
  SortIndexes(ascending, compare, false);
  // Stable: the tied entries 1, 3 and 4 keep their input order.
  EXPECT_EQ(ascending, (std::vector<TIndex>{5, 1, 3, 4, 0, 2}));
  std::vector<TIndex> descending = Order(6);
  SortIndexes(descending, compare, true);
  EXPECT_EQ(descending, (std::vector<TIndex>{2, 0, 4, 3, 1, 5}));  // ties in reverse input order
}

TEST(SortsTest, SortsTextsByByteOrder) {
  // std::string compare orders bytes as unsigned char, so capitals come before small letters and
  // 0xE9 comes last.
  const std::vector<std::string> texts = {"b", "B", "a", "\xE9", "A", "ab"};
  std::vector<TIndex> order = Order(6);
  SortIndexes(order, [&](TIndex a, TIndex b) { return texts[static_cast<size_t>(a)].compare(texts[static_cast<size_t>(b)]); }, false);
  std::vector<std::string> sorted;
  for (TIndex i : order) sorted.push_back(texts[static_cast<size_t>(i)]);
  EXPECT_EQ(sorted, (std::vector<std::string>{"A", "B", "a", "ab", "b", "\xE9"}));
}

TEST(SortsTest, BufferReleasedAfterLargeSort) {
  std::vector<TIndex> small = Order(1000);
  SortIndexes(small, [](TIndex a, TIndex b) { return b - a; }, false);
  EXPECT_EQ(small.front(), 999);
  EXPECT_EQ(MergeBufferCapacity(), 1024);  // kept for the next sort

  // One above the limit of 262144 entries, so the buffer is released after this sort.
  const int big = 262145;
  std::vector<TIndex> large = Order(big);
  SortIndexes(large, [](TIndex a, TIndex b) { return (a % 7) - (b % 7); }, false);
  EXPECT_EQ(MergeBufferCapacity(), 0);
  for (size_t i = 1; i < large.size(); ++i) {
    // Equal keys must keep ascending original indexes, which is what stability keeps.
    const bool inOrder = large[i - 1] % 7 < large[i] % 7 ||
                         (large[i - 1] % 7 == large[i] % 7 && large[i - 1] < large[i]);
    ASSERT_TRUE(inOrder) << i;
  }

  std::vector<TIndex> again = Order(10);
  SortIndexes(again, [](TIndex a, TIndex b) { return b - a; }, false);
  // A new buffer is allocated after the release.
  EXPECT_EQ(MergeBufferCapacity(), 16);
  EXPECT_EQ(again.front(), 9);

  // At exactly the limit the buffer is kept.
  std::vector<TIndex> exactly = Order(262144);
  SortIndexes(exactly, [](TIndex a, TIndex b) { return a - b; }, false);
  EXPECT_EQ(MergeBufferCapacity(), 262144);
  // Leaves this thread's buffer empty for later tests.
  ReleaseMergeBuffer();
}

// Folders are listed and sorted on several upload threads at once: each sort stays whole.
TEST(SortsTest, SortsOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kCount = 20000;
  // Each thread counts down and waits for zero, so all of them start sorting at about the same
  // time.
  std::atomic<int> waiting{kThreads};
  bool sorted[kThreads] = {};
  auto sortDescending = [&](int t) {
    bool ok = true;
    waiting.fetch_sub(1);
    while (waiting.load() > 0) std::this_thread::yield();
    for (int round = 0; round < 20; ++round) {
      // Sizes differ per thread and per round, so each thread keeps resizing its own buffer.
      std::vector<TIndex> order = Order(kCount + t * 100 + round);
      SortIndexes(order, [](TIndex a, TIndex b) { return b - a; }, false);
      for (size_t i = 0; i < order.size(); ++i) {
        ok = ok && order[i] == static_cast<TIndex>(order.size() - 1 - i);
      }
    }
    ReleaseMergeBuffer();
    // Each thread writes only its own slot, which is read after join.
    sorted[t] = ok;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(sortDescending, t);
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(sorted[t]) << "thread " << t;
}

// "B" gives 1, the first entry not less than it; "F" is above all of them and gives the last
// index, 2; "0" gives 0.
TEST(SortsTest, FindInSorted) {
  const std::vector<std::string> texts = {"A", "C", "E"};
  struct Case {
    std::string value;
    bool found;
    int index;
  } cases[] = {{"C", true, 1}, {"B", false, 1}, {"F", false, 2}, {"A", true, 0}, {"0", false, 0},
               {"E", true, 2}};
  for (const Case& c : cases) {
    int from = 99, to = 99;
    EXPECT_EQ(FindInSorted(texts, c.value, from, to), c.found) << c.value;
    EXPECT_EQ(from, c.index) << c.value;
    EXPECT_EQ(to, c.index) << c.value;
  }
  int from = 0, to = 0;
  // An empty array sets both indexes to -1.
  EXPECT_FALSE(FindInSorted({}, "A", from, to));
  EXPECT_EQ(from, -1);
  EXPECT_EQ(to, -1);
}
