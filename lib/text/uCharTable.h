// The character class of every byte, as the expression tokenizer reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum TCharClass : uint8_t {
  ccLetter = 0,
  ccBlank = 2,
  ccLineBreak = 3,
  ccOther = 5,
  ccDigit = 6,
  ccNumberPrefix = 7,
  ccPlus = 8,
  ccMinus = 9,
  ccPower = 10,
  ccMultiply = 11,
  ccDivide = 12,
  ccOpen = 13,
  ccClose = 14,
  ccDot = 15,
  ccComma = 16,
  ccSemicolon = 17,
  ccPercent = 18,
};

using TCharClassTable = std::array<uint8_t, 256>;

void BuildCharClassTable(TCharClassTable& table);
inline uint8_t CharClassOf(char c, const TCharClassTable& table) {
  return table[static_cast<unsigned char>(c)];
}

// The shared table, filled at start-up and never changed afterwards.
extern TCharClassTable CharClassTable;
void InitCharTable();
