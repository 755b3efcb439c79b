/*
 * Checks EscapeText against a table of inputs and expected outputs.
 */
#include "text/uEscape.h"

#include <gtest/gtest.h>

TEST(EscapeTest, Table) {
  // The last case holds a NUL byte, so it is built with an explicit length. It shows that bytes
  // without a letter, including DEL and high bytes, pass through unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"\r\n", "\\r\\n"},
      {"a\\b", "a\\\\b"},
      {"plain text", "plain text"},
      {"\a\b\t\v\f\x1B", "\\a\\b\\t\\v\\f\\e"},
      {std::string("\0\x01\x06\x7F\x80\xFF", 6), std::string("\0\x01\x06\x7F\x80\xFF", 6)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EscapeText(in), out);
}
