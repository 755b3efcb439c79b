// Sorting of index arrays: a caller sorts 0, 1, 2, ... by a comparison of the records the
// indexes name, instead of moving the records. A stable merge sort with one buffer per thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "text/uMath.h"

// Greater than 0: the record of the first index sorts after that of the second.
using TIndexCompare = std::function<int(TIndex, TIndex)>;

// Sorts indexes[0 .. count-1] ascending (stable); reverse reverses the sorted result.
void SortIndexes(TIndex* indexes, int count, const TIndexCompare& compare, bool reverse);
void SortIndexes(std::vector<TIndex>& indexes, const TIndexCompare& compare, bool reverse);

// Halving search in texts sorted by byte order: fromIndex = toIndex = the first entry not less
// than value (the last entry when all are less, -1 for an empty array); true on an exact match.
bool FindInSorted(const std::vector<std::string>& texts, const std::string& value,
                  int& fromIndex, int& toIndex);

// Entries this thread's merge buffer has room for now (0 when released).
int MergeBufferCapacity();
// Releases this thread's merge buffer; part of the unit's shut-down.
void ReleaseMergeBuffer();
