// Maps a keyword to a value of an enumeration, using the value names the enumeration carries
// in its identifier list: adding a value to the enumeration adds a keyword. The backup run reads
// the command word of each script line with one reader over its command enumeration.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "text/uMath.h"
#include "text/uStrings.h"

class TEnumReader {
 public:
  // identifiers: the names of the values in ordinal order ("cmUse", "cmCompression", ...), the
  // first of them with ordinal minValue. A value's keyword is its name without the two-letter
  // prefix, words spaced, upper case: "abOneTwo" gives "ONE TWO".
  explicit TEnumReader(std::span<const char* const> identifiers, int32_t minValue = 0);

  // The ordinal of the value whose keyword equals text exactly (callers upper-case it), or -1.
  int32_t ValueOf(const std::string& text) const;

  int32_t MinValue;
  int32_t MaxValue;
  // Index[k]: the offset from MinValue of the value whose keyword is Names[k].
  std::vector<TIndex> Index;
  // The keywords in byte order, for the halving search.
  TArrayOfString Names;
};
