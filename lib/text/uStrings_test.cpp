/*
 * Checks the text helpers of uStrings.h against fixed expected values, one test per group of
 * functions. Most tests run a table of cases through a loop and print the failing input next to
 * the expectation; the others call each helper directly. The cases pin down the edges callers rely
 * on: 1-based positions with 0 for "not found" or "no character", how a moving read index advances
 * past the end, and the results for empty patterns and over-long counts.
 */
#include "text/uStrings.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <string>
#include <vector>

// FindFrom gives a 1-based position or 0, and a start of 0 behaves like 1. For example, "ab" in
// "xabab" from 3 skips the match at 2 and yields 4.
TEST(StringsTest, FindFrom) {
  struct Case {
    std::string pattern, text;
    int from, expected;
  } cases[] = {
      {"ab", "xabab", 3, 4}, {"ab", "xabab", 1, 2},   {"ab", "xabab", 0, 2},
      {"", "xabab", 1, 0},   {"abcdef", "abc", 1, 0}, {"ab", "xabab", 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindFrom(c.pattern, c.text, c.from), c.expected) << c.pattern << " in " << c.text;
  }
}

// Each replacement resumes after the inserted text, so "aaa" with "a" to "aa" stops at six
// characters. An empty old pattern leaves the text unchanged.
TEST(StringsTest, ReplaceAllDoesNotRescanInsertedText) {
  EXPECT_EQ(Replaced("a-b-c", "-", "--"), "a--b--c");
  EXPECT_EQ(Replaced("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(Replaced("abc", "", "x"), "abc");
  EXPECT_EQ(Replaced("abab", "ab", ""), "");
}

TEST(StringsTest, ReplaceMany) {
  struct Case {
    std::string text;
    std::vector<std::string> from, to;
    std::string expected;
  } cases[] = {
      {"S x F", {"S", "F"}, {"Started", "Finished"}, "Started x Finished"},
      // A failed partial match does not retry the current character as a first character.
      {"%%1", {"%1"}, {"X"}, "%%1"},
      {"a%1b%1", {"%1"}, {"X"}, "aXbX"},
      // The first pattern in list order that completes at a position wins.
      {"abcc", {"bc", "c"}, {"1", "2"}, "a12"},
      // Inserted text is not searched again.
      {"SS", {"S"}, {"SxS"}, "SxSSxS"},
  };
  for (Case& c : cases) {
    // The text is copied because ReplaceMany edits in place and the failure message still needs
    // the original.
    std::string text = c.text;
    ReplaceMany(text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(StringsTest, ReadUntilCharIndexRules) {
  int index = 1;
  EXPECT_EQ(ReadUntilChar("3;0", index, ';'), "3");
  EXPECT_EQ(index, 3);
  EXPECT_EQ(ReadUntilChar("3;0", index, ';'), "0");
  EXPECT_EQ(index, 5);  // two past the end when no delimiter follows
  EXPECT_EQ(ReadUntilChar("3;0", index, ';'), "");
  EXPECT_EQ(index, 6);  // past the end the field is empty and the index still grows by one

  // Adjacent delimiters give an empty field. A trailing delimiter is consumed with the field
  // before it, which leaves the index at 6 for five bytes.
  index = 1;
  EXPECT_EQ(ReadUntilChar("a;;b;", index, ';'), "a");
  EXPECT_EQ(ReadUntilChar("a;;b;", index, ';'), "");
  EXPECT_EQ(ReadUntilChar("a;;b;", index, ';'), "b");
  EXPECT_EQ(index, 6);
}

TEST(StringsTest, ReadTextLineBreaks) {
  // CR LF, a lone LF and a lone CR each end one line, but LF followed by CR counts as two breaks
  // and gives the empty line before "e".
  const std::string text = "a\r\nb\nc\rd\n\re";
  int index = 1;
  std::vector<std::string> lines;
  while (index <= static_cast<int>(text.size())) lines.push_back(ReadTextLine(text, index));
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
  EXPECT_EQ(index, static_cast<int>(text.size()) + 1);
  EXPECT_EQ(ReadTextLine(text, index), "");
  EXPECT_EQ(index, static_cast<int>(text.size()) + 1);  // stays at the end

  const std::string trailing = "x\r\n";
  index = 1;
  EXPECT_EQ(ReadTextLine(trailing, index), "x");
  EXPECT_EQ(index, 4);
}

TEST(StringsTest, CharacterAccess) {
  EXPECT_EQ(FirstChar(""), 0);
  EXPECT_EQ(LastChar(""), 0);
  EXPECT_EQ(FirstChar("ab"), 'a');
  EXPECT_EQ(LastChar("ab"), 'b');
  EXPECT_EQ(CharAt("ab", 0), 0);
  EXPECT_EQ(CharAt("ab", 2), 'b');
  EXPECT_EQ(CharAt("ab", 3), 0);
}

TEST(StringsTest, StartsWith) {
  EXPECT_TRUE(StartsWith("", "abc"));
  EXPECT_TRUE(StartsWith("ab", "abc"));
  EXPECT_FALSE(StartsWith("abcd", "abc"));
  EXPECT_FALSE(StartsWith("AB", "abc"));
}

TEST(StringsTest, TrimmingAndRemoving) {
  // The explicit length 10 keeps the leading code-0 byte, which a plain literal would cut off, and
  // it is trimmed as a blank.
  EXPECT_EQ(TrimmedBlanks(std::string("\0 \t a b \r\n", 10)), "a b");
  EXPECT_EQ(TrimmedBlanks("\fx\f"), "\fx\f");  // form feed is not a blank
  EXPECT_EQ(TrimmedRight("  a  "), "  a");
  std::string s = "xxaxx";
  TrimLeftChars(s, "x");
  EXPECT_EQ(s, "axx");
  TrimRightChars(s, "x");
  EXPECT_EQ(s, "a");
  EXPECT_EQ(WithoutChar("a-b-c", '-'), "abc");
  EXPECT_EQ(DropLastChars("abc", 1), "ab");
  EXPECT_EQ(DropLastChars("abc", 3), "");
  EXPECT_EQ(DropLastChars("abc", 5), "");
}

TEST(StringsTest, Quotes) {
  // The leading and trailing quotes are dropped independently, so a lone quote becomes empty and
  // inner quotes stay.
  EXPECT_EQ(Unquoted("\""), "");
  EXPECT_EQ(Unquoted("abc"), "abc");
  EXPECT_EQ(Unquoted("\"a\"b\""), "a\"b");
  EXPECT_EQ(Unquoted("\"abc"), "abc");
  EXPECT_EQ(Quoted("a b"), "\"a b\"");
  EXPECT_EQ(Quoted("a\"b"), "\"a\"b\"");
}

TEST(StringsTest, Building) {
  // Each break becomes " - " before the ends are trimmed, so "four\n" ends as "four -".
  EXPECT_EQ(SingleLine(" one\r\ntwo\rthree\nfour\n"), "one - two - three - four -");
  EXPECT_EQ(SingleLine("a\n\r b"), "a -  -  b");
  EXPECT_EQ(CapitalizeFirst("fATAL error"), "Fatal error");
  EXPECT_EQ(CapitalizeFirst("d"), "");
  EXPECT_EQ(CapitalizeFirst("\xE9X"), "\xE9x");
  EXPECT_EQ(SpaceWords("FatalError"), "Fatal Error");
  // A space goes only before a capital that follows a lower-case letter, so runs of capitals stay
  // joined.
  EXPECT_EQ(SpaceWords("EMail"), "EMail");
  EXPECT_EQ(SpaceWords("ABC"), "ABC");
  EXPECT_EQ(PluralSuffix(1), "");
  EXPECT_EQ(PluralSuffix(-1), "");
  EXPECT_EQ(PluralSuffix(0), "s");
  EXPECT_EQ(PluralSuffix(2), "s");
  EXPECT_EQ(WithTrailingBackslash(""), "");
  // Sep() keeps the expectation valid for either platform's separator.
  const std::string folder = "x" + testsupport::Sep() + "a";
  EXPECT_EQ(WithTrailingBackslash(folder), folder + testsupport::Sep());
  EXPECT_EQ(WithTrailingBackslash(folder + testsupport::Sep()), folder + testsupport::Sep());
}

TEST(StringsTest, TextHash) {
  EXPECT_EQ(TextHash(""), 0u);
  // The hash is the previous value times 31 plus the byte: 65 * 31 + 66 = 2081.
  EXPECT_EQ(TextHash("A"), 65u);
  EXPECT_EQ(TextHash("AB"), 2081u);
  // Bytes count unsigned and the sum wraps modulo 2^32.
  EXPECT_EQ(TextHash("\xFF"), 255u);
  // Forty bytes overflow 32 bits, so the loop rebuilds the expected value with the same
  // wraparound.
  uint32_t expected = 0;
  const std::string longText(40, 'z');
  for (char c : longText) expected = expected * 31u + static_cast<unsigned char>(c);
  EXPECT_EQ(TextHash(longText), expected);
}

TEST(StringsTest, EnumNames) {
  static constexpr const char* kIds[] = {"piFileVersion", "piEMail", "mlFatalError"};
  EXPECT_EQ(EnumKeyNames(kIds), (TArrayOfString{"FileVersion", "EMail", "FatalError"}));
  EXPECT_EQ(EnumDisplayNames(kIds), (TArrayOfString{"File Version", "EMail", "Fatal Error"}));
}
