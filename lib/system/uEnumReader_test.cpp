/*
 * Checks the reader against the script command list and against a small list with a start of 5. It
 * covers exact lookups, the sorted Names with their Index offsets, spaced words, non-ASCII bytes
 * and an empty identifier list.
 */
#include "system/uEnumReader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The script commands, in the order of the backup run's enumeration.
constexpr const char* kCommands[] = {"cmUse",     "cmCompression", "cmPassword",    "cmWindow",
                                     "cmInclude", "cmExclude",     "cmListexclude", "cmPack",
                                     "cmStop",    "cmCopy",        "cmCopyfile"};

TEST(EnumReader, CommandWords) {
  const TEnumReader reader(kCommands);
  EXPECT_EQ(reader.MinValue, 0);
  EXPECT_EQ(reader.MaxValue, 10);
  struct Case {
    std::string text;
    int32_t expected;
  };
  // Each keyword maps to its position in kCommands. The -1 cases show the match is exact, byte for
  // byte: no prefix match, no trimming and no case folding.
  const Case cases[] = {
      {"USE", 0},      {"COMPRESSION", 1}, {"PASSWORD", 2}, {"WINDOW", 3},
      {"INCLUDE", 4},  {"EXCLUDE", 5},     {"LISTEXCLUDE", 6}, {"PACK", 7},
      {"STOP", 8},     {"COPY", 9},        {"COPYFILE", 10},
      // Prefixes, other case, neighbours beyond both ends and stray bytes find nothing.
      {"COPYF", -1},   {"Copy", -1},       {"", -1},        {"AAA", -1},
      {"ZZZ", -1},     {"COPY ", -1},      {" COPY", -1},   {std::string("USE\0", 4), -1},
      {"CMUSE", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(reader.ValueOf(c.text), c.expected) << c.text;
}

TEST(EnumReader, KeywordsAreSortedAndIndexed) {
  const TEnumReader reader(kCommands);
  ASSERT_EQ(reader.Names.size(), 11u);
  ASSERT_EQ(reader.Index.size(), 11u);
  EXPECT_TRUE(std::is_sorted(reader.Names.begin(), reader.Names.end()));
  // COMPRESSION is first in byte order and is the second command, offset 1; WINDOW is last, offset
  // 3.
  EXPECT_EQ(reader.Names.front(), "COMPRESSION");
  EXPECT_EQ(reader.Index.front(), 1);
  EXPECT_EQ(reader.Names.back(), "WINDOW");
  EXPECT_EQ(reader.Index.back(), 3);
}

TEST(EnumReader, SpacedWordsOffsetAndEmptyType) {
  constexpr const char* kWords[] = {"abOneTwo", "abX", "abÄb", "abURLPath"};
  // Four names from 5 give ordinals 5 to 8: MaxValue = 5 + 4 - 1 = 8.
  const TEnumReader reader(kWords, 5);
  EXPECT_EQ(reader.MinValue, 5);
  EXPECT_EQ(reader.MaxValue, 8);
  EXPECT_EQ(reader.ValueOf("ONE TWO"), 5);
  EXPECT_EQ(reader.ValueOf("ONETWO"), -1);
  EXPECT_EQ(reader.ValueOf("X"), 6);
  // Only ASCII letters change case; other bytes are kept and sorted by their byte value.
  EXPECT_EQ(reader.ValueOf("ÄB"), 7);
  EXPECT_EQ(reader.ValueOf("URLPATH"), 8);
  // The non-ASCII lead byte compares above every ASCII letter, so ÄB ends the sorted list.
  EXPECT_EQ(reader.Names.back(), "ÄB");

  // With no identifiers every lookup fails, the empty text included.
  const TEnumReader empty(std::span<const char* const>{});
  EXPECT_TRUE(empty.Names.empty());
  EXPECT_EQ(empty.ValueOf(""), -1);
  EXPECT_EQ(empty.ValueOf("USE"), -1);
}

}  // namespace
