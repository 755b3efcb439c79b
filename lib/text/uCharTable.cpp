/*
 * Builds the byte-to-class table that the expression tokenizer reads, and fills the shared copy at
 * start-up.
 */
#include "text/uCharTable.h"

TCharClassTable CharClassTable = {};

void BuildCharClassTable(TCharClassTable& table) {
  // Every byte starts as ccOther, so bytes 128 to 255 and unlisted ASCII bytes stay in that class.
  table.fill(ccOther);
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<size_t>(c)] = ccLetter;
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<size_t>(c)] = ccLetter;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = ccDigit;
  struct Entry {
    unsigned char c;
    TCharClass cls;
  };
  static constexpr Entry kSingles[] = {
      {'_', ccLetter},        {'\t', ccBlank},      {' ', ccBlank},     {'\n', ccLineBreak},
      {'\r', ccLineBreak},    {'#', ccNumberPrefix}, {'$', ccNumberPrefix}, {'+', ccPlus},
      {'-', ccMinus},         {'^', ccPower},       {'*', ccMultiply},  {'/', ccDivide},
      {'(', ccOpen},          {')', ccClose},       {'.', ccDot},       {',', ccComma},
      {';', ccSemicolon},     {'%', ccPercent},
  };
  // This runs after the letter and digit ranges are set. '_' is classed as a letter alongside A-Z
  // and a-z.
  for (const Entry& e : kSingles) table[e.c] = e.cls;
}

void InitCharTable() { BuildCharClassTable(CharClassTable); }
