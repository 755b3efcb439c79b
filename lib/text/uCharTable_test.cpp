/*
 * Checks single bytes against their expected classes and counts the ccOther bytes over the whole
 * table.
 */
#include "text/uCharTable.h"

#include <gtest/gtest.h>

TEST(CharTableTest, Classes) {
  TCharClassTable t;
  BuildCharClassTable(t);
  const std::pair<char, TCharClass> cases[] = {
      {'A', ccLetter},  {'z', ccLetter},   {'_', ccLetter},      {'\t', ccBlank},
      {' ', ccBlank},   {'\n', ccLineBreak}, {'\r', ccLineBreak}, {'\0', ccOther},
      {'\f', ccOther},  {'\v', ccOther},   {':', ccOther},       {'=', ccOther},
      {'[', ccOther},   {']', ccOther},    {'{', ccOther},       {'}', ccOther},
      {'\xE9', ccOther}, {'7', ccDigit},   {'#', ccNumberPrefix}, {'$', ccNumberPrefix},
      {'+', ccPlus},    {'-', ccMinus},    {'^', ccPower},       {'*', ccMultiply},
      {'/', ccDivide},  {'(', ccOpen},     {')', ccClose},       {'.', ccDot},
      {',', ccComma},   {';', ccSemicolon}, {'%', ccPercent},
  };
  for (auto [c, cls] : cases) EXPECT_EQ(CharClassOf(c, t), cls) << static_cast<int>(c);
}

TEST(CharTableTest, EveryByteHasAValidClass) {
  TCharClassTable t;
  BuildCharClassTable(t);
  int others = 0;
  for (int b = 0; b < 256; ++b) {
    // TCharClass uses neither 1 nor 4, and 18 is its largest value, so each byte must hold a
    // declared class.
    EXPECT_NE(t[static_cast<size_t>(b)], 1);
    EXPECT_NE(t[static_cast<size_t>(b)], 4);
    EXPECT_LE(t[static_cast<size_t>(b)], 18);
    others += t[static_cast<size_t>(b)] == ccOther;
  }
  // 0-8, 11, 12, 14-31, 33, 34, 38, 39, 58, 60-64, 91-93, 96, 123-255.
  EXPECT_EQ(others, 9 + 2 + 18 + 4 + 1 + 5 + 3 + 1 + 133);
  // InitCharTable fills CharClassTable during StartUpUnits, which the test main calls, so it must
  // equal a freshly built table.
  EXPECT_EQ(CharClassTable, t);  // the shared table is filled at start-up
}
