#include "files/uCharset.h"

#include <gtest/gtest.h>

namespace {

// Selects a code page for one test and restores the process's afterwards.
class CodePage {
 public:
  explicit CodePage(const std::string& name) : saved_(AnsiCodePage()) { SetAnsiCodePage(name); }
  ~CodePage() { SetAnsiCodePage(saved_); }

 private:
  std::string saved_;
};

TEST(Charset, Utf16ToUtf8) {
  EXPECT_EQ(Utf16ToUtf8(u"\u20AC\u20AC\u20AC"), "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
  EXPECT_EQ(Utf16ToUtf8(u"A\u00E9"), "A\xC3\xA9");
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(u""), "");
}

TEST(Charset, Windows1250Examples) {
  CodePage cp("WINDOWS-1250");
  EXPECT_EQ(AnsiToUtf8("\xF8"), "\xC5\x99");
  EXPECT_EQ(AnsiToUtf8(""), "");
  EXPECT_EQ(Utf8ToAnsi("\x41\xE9\x42"), "");
  EXPECT_EQ(Utf8ToAnsi("\x41\xC3\xA9\x42"), "\x41\xE9\x42");
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC"), "\x80");
  // A character the code page lacks becomes the replacement character.
  EXPECT_EQ(Utf8ToAnsi("a\xE4\xB8\xAD"
                       "b"),
            "a?b");
  EXPECT_EQ(AnsiToUtf16("\xF8"
                        "A"),
            u"\u0159A");
}

TEST(Charset, MalformedUtf8GivesEmptyText) {
  CodePage cp("WINDOWS-1250");
  // Cut sequences; code-page text that a lax reading takes for UTF-8 (Windows-1252's quotes, a
  // continuation byte leading); overlong forms, a surrogate, and past U+10FFFF.
  for (const std::string text :
       {"\xC3", "a\xE2\x82", "\xC3\x41", "\xF0\x9F\x98", ";co\x94\x92"
                                                               "ent",
        "\x80\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        "\xF8\x88\x80\x80\x80"}) {
    EXPECT_EQ(Utf8ToAnsi(text), "") << text;
    EXPECT_FALSE(IsWellFormedUtf8(text)) << text;
  }
  EXPECT_EQ(Utf8ToAnsi(""), "");
}

TEST(Charset, Utf8CodePagePassesTextThrough) {
  CodePage cp("UTF-8");
  EXPECT_EQ(AnsiToUtf8("\xC5\x99 x"), "\xC5\x99 x");
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToAnsi("a\xE9"
                       "b"),
            "");
  EXPECT_EQ(AnsiToUtf16("\xC5\x99"), u"\u0159");
  EXPECT_TRUE(IsWellFormedUtf8("plain"));
}

}  // namespace
