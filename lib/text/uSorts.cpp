#include "text/uSorts.h"

#include <memory>

namespace {

// Sorts above this many entries release the buffer afterwards instead of keeping it.
constexpr int kKeptBufferLimit = 262144;

// One buffer per thread: uploads list and sort folders on several threads at once, and a
// shared buffer let one sort write into another's half-merged entries. A thread's buffer is
// freed when the thread ends.
struct TMergeBuffer {
  std::unique_ptr<TIndex[]> Items;
  int32_t Capacity = 0;
};

TMergeBuffer& ThreadBuffer() {
  thread_local TMergeBuffer buffer;
  return buffer;
}

void ResizeBuffer(int32_t count) {
  TMergeBuffer& buffer = ThreadBuffer();
  int32_t capacity = count;
  if (!GrowCapacity(buffer.Capacity, capacity)) return;
  buffer.Items.reset(capacity > 0 ? new TIndex[static_cast<size_t>(capacity)] : nullptr);
  buffer.Capacity = capacity;
}

void MergeSort(TIndex* items, TIndex* buffer, int l, int r, const TIndexCompare& compare) {
  const int m = l + (r - l) / 2;
  if (l < m) MergeSort(items, buffer, l, m, compare);
  if (m + 1 < r) MergeSort(items, buffer, m + 1, r, compare);
  int left = l;
  int right = m + 1;
  int out = 0;
  while (left <= m && right <= r) {
    if (compare(items[left], items[right]) > 0) {
      buffer[out++] = items[right++];
    } else {
      buffer[out++] = items[left++];
    }
  }
  while (left <= m) buffer[out++] = items[left++];
  while (right <= r) buffer[out++] = items[right++];
  std::copy(buffer, buffer + out, items + l);
}

}  // namespace

void SortIndexes(TIndex* indexes, int count, const TIndexCompare& compare, bool reverse) {
  if (count < 2) return;
  ResizeBuffer(count);
  MergeSort(indexes, ThreadBuffer().Items.get(), 0, count - 1, compare);
  if (reverse) ReverseOrder(indexes, count);
  if (count > kKeptBufferLimit) ReleaseMergeBuffer();
}

void SortIndexes(std::vector<TIndex>& indexes, const TIndexCompare& compare, bool reverse) {
  SortIndexes(indexes.data(), static_cast<int>(indexes.size()), compare, reverse);
}

bool FindInSorted(const std::vector<std::string>& texts, const std::string& value,
                  int& fromIndex, int& toIndex) {
  if (texts.empty()) {
    fromIndex = toIndex = -1;
    return false;
  }
  int lo = 0;
  int hi = static_cast<int>(texts.size()) - 1;
  while (hi > lo) {
    const int mid = (lo + hi) / 2;
    if (value.compare(texts[static_cast<size_t>(mid)]) > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  fromIndex = toIndex = lo;
  return texts[static_cast<size_t>(lo)] == value;
}

int MergeBufferCapacity() { return ThreadBuffer().Capacity; }

void ReleaseMergeBuffer() {
  ThreadBuffer() = TMergeBuffer();
}
