/*
 * Exercises the input conversion, mostly through a helper with bounds 0..9 and default 3. It
 * covers accepted values and rounding, message texts turned into EConvertError, collecting into a
 * given list, scaling by a denominator, floating-point faults and regional separators.
 */
#include "eval/uInputFormat.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include "EvalTestSupport.h"
#include "eval/uNamespace.h"
#include "text/uOutputFormat.h"

namespace {

// The integer form with the bounds of the script's Compression command.
int32_t Compression(const std::string& text, TParserMessages* messages = nullptr) {
  // With denominator 1 the bounds and the result are used as given, so "1.5" rounds to 2, while
  // "8.5" rounds to 8 because halves go to even.
  return TextToIntValue(text, false, 0, 3, 9, 1, messages);
}

std::string ConvertErrorOf(const std::string& text) {
  try {
    (void)Compression(text);
  } catch (const EConvertError& e) {
    // Returns the text of the message list; "(none)" stands for the case where nothing was raised.
    return e.what();
  }
  return "(none)";
}

TEST(InputFormatTest, AcceptedCompressionValues) {
  struct Case {
    const char* Text;
    int32_t Value;
  };
  // Blank text gives the default 3. "5 fast" is accepted because left-over text is no error for
  // the function's own list. "and()" yields the empty vector and so the default.
  for (const Case& c : {Case{"5", 5}, Case{"", 3}, Case{"   ", 3}, Case{"2+2", 4},
                        Case{"MAX", 9}, Case{"min", 0}, Case{"1.5", 2}, Case{"8.5", 8},
                        Case{"7.5", 8}, Case{"5 fast", 5}, Case{"2^3^2", 8},
                        Case{"max(2, 5)", 9}, Case{"0+max(2; 5)", 5}, Case{"and()", 3}}) {
    EXPECT_EQ(Compression(c.Text), c.Value) << c.Text;
  }
}

TEST(InputFormatTest, MessagesBecomeConvertErrors) {
  struct Case {
    const char* Text;
    const char* Error;
  };
  for (const Case& c : {
           // Without the locale, the comma in "1,5" is a thousands separator, giving 15. Several
           // messages are joined with CRLF, as the last case shows.
           Case{"12", "[Error] (1, 3..3): Value 12 out of range 0..9"},
           Case{"9.6", "[Error] (1, 4..4): Value 9.6 out of range 0..9"},
           Case{"1,5", "[Error] (1, 4..4): Value 15 out of range 0..9"},
           Case{"foo", "[Error] (1, 1..4): Undeclared identifier 'foo'"},
           Case{"foo+12", "[Error] (1, 1..4): Undeclared identifier 'foo'\r\n"
                          "[Error] (1, 7..7): Value 12 out of range 0..9"},
       }) {
    EXPECT_EQ(ConvertErrorOf(c.Text), c.Error) << c.Text;
  }
}

TEST(InputFormatTest, GivenListCollectsInsteadOfRaising) {
  TParserMessages messages;
  // With a list given, nothing is raised: 12 is clamped to the maximum 9, and the unused
  // characters of "5 fast" are recorded as a message.
  EXPECT_EQ(Compression("12", &messages), 9);
  EXPECT_EQ(Compression("5 fast", &messages), 5);
  EXPECT_EQ(messages.ToText(),
            "[Error] (1, 3..3): Value 12 out of range 0..9\r\n"
            "[Error] (1, 3..7): Line too long, unused chars");
}

TEST(InputFormatTest, DenominatorScalesBoundsAndResult) {
  // Tenths: the text is in units, the result in tenths.
  EXPECT_EQ(TextToIntValue("1.55", false, 0, 5, 100, 10, nullptr), 16);
  EXPECT_EQ(TextToIntValue("", false, 0, 5, 100, 10, nullptr), 5);
  EXPECT_EQ(TextToIntValue("max", false, 0, 5, 100, 10, nullptr), 100);
  EXPECT_THROW(TextToIntValue("1", false, 0, 5, 100, 0, nullptr), std::invalid_argument);
}

// Faults are not parser messages, so they leave as EMathError exceptions even when a message list
// is supplied.
TEST(InputFormatTest, FloatingPointFaultsPassThrough) {
  EXPECT_THROW(Compression("ln(0)"), EZeroDivide);
  TParserMessages messages;
  EXPECT_THROW(Compression("sqrt(-1)", &messages), EInvalidOp);
  EXPECT_THROW((void)TextToValue("ArcSin(2)", false, nullptr, 0, 0, 1), EInvalidOp);
}

TEST(InputFormatTest, RegionalSeparators) {
  // The regional snapshot is process-wide, so the test saves it and restores it at the end.
  const TRegionalSnapshot saved = RegionalSnapshot();
  TRegionalSnapshot region = saved;
  region.DecimalSeparator = ",";
  region.ThousandSeparator = "\xC2\xA0";
  SetRegionalSnapshot(region);
  EXPECT_EQ(TextToValue("1,5", true, nullptr, 0, 0, 9), 1.5L);
  // The no-break thousands separator maps to the byte 0xA0, which also accepts the plain space
  // typed here.
  EXPECT_EQ(TextToValue("1 234,5", true, nullptr, 0, 0, 9999), 1234.5L);
  EXPECT_EQ(TextToValue("1,5", false, nullptr, 0, 0, 99), 15);
  try {
    (void)TextToValue("9,5", true, nullptr, 0, 0, 9);
    ADD_FAILURE() << "no exception";
  } catch (const EConvertError& e) {
    // The message shows the value in the text's own regional form, "9,5".
    EXPECT_STREQ(e.what(), "[Error] (1, 4..4): Value 9,5 out of range 0..9");
  }
  SetRegionalSnapshot(saved);
}

TEST(InputFormatTest, SeparatorBytes) {
  EXPECT_EQ(SeparatorByte(",", '.'), ',');
  EXPECT_EQ(SeparatorByte("\xC2\xA0", ','), '\xA0');
  EXPECT_EQ(SeparatorByte("\xE2\x80\xAF", ','), '\xA0');
  EXPECT_EQ(SeparatorByte("", ','), ',');
  // A two-byte text that is not one of the no-break spaces gives the fallback.
  EXPECT_EQ(SeparatorByte("\xD9\xAB", '.'), '.');
}

}  // namespace
