/*
 * Builds the keyword table once and answers lookups by halving search. The constructor upper-cases
 * the keywords and sorts their offsets by keyword, and ValueOf maps a found position back through
 * Index to an ordinal.
 */
#include "system/uEnumReader.h"

#include "text/uSorts.h"

// With an empty list MaxValue is minValue - 1, an empty range.
TEnumReader::TEnumReader(std::span<const char* const> identifiers, int32_t minValue)
    : MinValue(minValue), MaxValue(minValue + static_cast<int32_t>(identifiers.size()) - 1) {
  TArrayOfString keywords = EnumDisplayNames(identifiers);
  for (std::string& keyword : keywords) keyword = UpperCase(keyword);
  Index.resize(keywords.size());
  FillOrder(Index.data(), static_cast<int>(Index.size()));
  SortIndexes(
      Index,
      [&keywords](TIndex a, TIndex b) {
        return keywords[static_cast<size_t>(a)].compare(keywords[static_cast<size_t>(b)]);
      },
      false);
  Names.reserve(Index.size());
  for (TIndex i : Index) Names.push_back(keywords[static_cast<size_t>(i)]);
}

int32_t TEnumReader::ValueOf(const std::string& text) const {
  int from = 0;
  int to = 0;
  // On a hit, from is the match's position in Names; its stored offset plus MinValue gives the
  // ordinal.
  if (!FindInSorted(Names, text, from, to)) return -1;
  return MinValue + Index[static_cast<size_t>(from)];
}
