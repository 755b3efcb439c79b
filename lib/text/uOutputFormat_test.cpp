/*
 * Tests the output formatting with table-driven cases for IntToText, PictureToText and SizeToText,
 * fixed clock, date and time checks, locale checks that test only the shape, and parsing of
 * regional texts. The fixture copies the installed snapshot before each test and puts it back,
 * with OutputRadix 10, afterwards, so a snapshot or radix set in one test does not leak into the
 * next.
 */
#include "text/uOutputFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// kMax - 1 and kMin + 1 are the outermost values IntToText accepts.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Installs a regional snapshot for one test and restores the previous one afterwards.
class OutputFormatTest : public testing::Test {
 protected:
  // Copies the values: SetRegionalSnapshot overwrites the object that RegionalSnapshot refers to.
  void SetUp() override { saved_ = RegionalSnapshot(); }
  void TearDown() override {
    SetRegionalSnapshot(saved_);
    OutputRadix = 10;
  }
  // A comma decimal and a dot thousand separator keep regional output apart from osGrouped.
  void UseSnapshot(int negativeForm, int leadingZero, const std::string& sign = "-") {
    TRegionalSnapshot s;
    s.DecimalSeparator = ",";
    s.ThousandSeparator = ".";
    s.FirstGroup = 3;
    s.SecondGroup = 0;
    s.NegativeSign = sign;
    s.NegativeForm = negativeForm;
    s.LeadingZero = leadingZero;
    SetRegionalSnapshot(s);
  }

 private:
  TRegionalSnapshot saved_;
};

}  // namespace

// Example: 12345678 with 4 places splits into "1234" and "5678"; the integer part groups from the
// right to "1,234" and the fraction from the left to "567,8". With -6, 1234567890 gives "567890",
// which is trimmed to "56789" before grouping.
TEST_F(OutputFormatTest, IntToTextPlainAndGrouped) {
  struct Case {
    int64_t value;
    int decimals;
    TOutputStyle style;
    std::string expected;
  } cases[] = {
      {0, 0, osPlain, "0"},
      {0, 0, osGrouped, "0"},
      {-5, 0, osPlain, "-5"},
      {1234567, 0, osGrouped, "1,234,567"},
      {1234567, 0, osPlain, "1234567"},
      {-1234567, 0, osGrouped, "-1,234,567"},
      {123, 0, osGrouped, "123"},
      {5, 2, osPlain, "0.05"},
      {150, -2, osPlain, "1.5"},
      {100, -2, osPlain, "1"},
      {100, 2, osPlain, "1.00"},
      {0, -2, osPlain, "0"},
      {0, 3, osPlain, "0.000"},
      {-5, 2, osPlain, "-0.05"},
      {12345678, 4, osGrouped, "1,234.567,8"},
      {1234567890, -6, osGrouped, "1,234.567,89"},
      {kMax, 0, osPlain, "Out of 64-bit range"},
      {kMin, 2, osGrouped, "Out of 64-bit range"},
      {kMax - 1, 0, osGrouped, "9,223,372,036,854,775,806"},
      {kMin + 1, 0, osPlain, "-9223372036854775807"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntToText(c.value, c.decimals, c.style), c.expected)
        << c.value << " / " << c.decimals << " / " << int(c.style);
  }
}

TEST_F(OutputFormatTest, IntToTextSystemNegativeForms) {
  // Form 5 is unlisted and falls back to the sign in front.
  const std::string expected[] = {"(1)", "-1", "- 1", "1-", "1 -", "-1"};
  for (int form = 0; form <= 5; ++form) {
    UseSnapshot(form, 1);
    EXPECT_EQ(IntToText(-1, 0, osSystem), expected[form]) << "form " << form;
  }
  // Form 3 puts the regional sign after the grouped number with comma decimals.
  UseSnapshot(3, 1, "~");
  EXPECT_EQ(IntToText(-1234567, 2, osSystem), "12.345,67~");
}

TEST_F(OutputFormatTest, IntToTextSystemLeadingZero) {
  UseSnapshot(1, 1);
  EXPECT_EQ(IntToText(5, 2, osSystem), "0,05");
  EXPECT_EQ(IntToText(0, -2, osSystem), "0");
  EXPECT_EQ(IntToText(12345678, 4, osSystem), "1.234,5678");  // second group 0: decimals not grouped
  // LeadingZero 0 leaves an empty integer part empty; with 0 decimals the "0" is set before that
  // rule applies.
  UseSnapshot(1, 0);
  EXPECT_EQ(IntToText(5, 2, osSystem), ",05");
  EXPECT_EQ(IntToText(0, -2, osSystem), "");
  EXPECT_EQ(IntToText(0, 0, osSystem), "0");
  // The sign form wraps the text without the zero.
  EXPECT_EQ(IntToText(-5, 2, osSystem), "-,05");
}

// TearDown sets OutputRadix back to 10. In radix 16, 10 is "A", which the mask pads to "0A".
TEST_F(OutputFormatTest, RadixSixteen) {
  OutputRadix = 16;
  EXPECT_EQ(IntToText(255, 0, osPlain), "FF");
  EXPECT_EQ(PictureToText("00", 10), "0A");
  EXPECT_EQ(DigitsInBase(35, 36), "Z");
}

// "#,##0" with 12345 drops the fifth digit, "0x0" omits the 'x', "-0" shows a blank for a positive
// value, and "#.##" with 50 blanks the trailing zero.
TEST_F(OutputFormatTest, PictureToText) {
  struct Case {
    std::string picture;
    int64_t value;
    std::string expected;
  } cases[] = {
      {"0000", 12345, "2345"},  {"00", 7, "07"},      {"#.##", 5, " .05"},
      {"#.##", 50, " .5 "},     {"#.##", 0, "    "},  {"0.00", 5, "0.05"},
      {"##0", 7, "  7"},        {"#,##0", 2345, "2,345"}, {"#,##0", 12345, "2,345"}, {"#,##0", 345, "  345"},
      {"+0", -3, "-3"},         {"+0", 3, "+3"},      {"-0", 3, " 3"},
      {"-0", -3, "-3"},         {"0x0", 12, "12"},    {"00", kMax, "Out of 64-bit range"},
      {"0 0", 12, "1 2"},       {"", 12, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureToText(c.picture, c.value), c.expected) << c.picture << " / " << c.value;
  }
}

// A row's last values round to the next unit's number: 10239 gives (1023900 + 512) >> 10 = 1000,
// shown as "10" after trimming. Both extremes give 8 EiB, and negatives get a plain '-'.
TEST_F(OutputFormatTest, SizeToTextRowBoundaries) {
  struct Case {
    int64_t bytes;
    std::string expected;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1 KiB"},
      {1536, "1.5 KiB"},
      {10239, "10 KiB"},
      {10240, "10 KiB"},
      {102399, "100 KiB"},
      {1048575, "1024 KiB"},
      {1048576, "1 MiB"},
      {(int64_t{1} << 30) - 1, "1024 MiB"},
      {int64_t{1} << 30, "1 GiB"},
      {int64_t{3} << 40, "3 TiB"},
      {int64_t{1} << 50, "1 PiB"},
      {int64_t{1} << 60, "1 EiB"},
      {kMax, "8 EiB"},
      {kMin, "-8 EiB"},
      {-1, "-1 byte"},
      {-2048, "-2 KiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeToText(c.bytes, osPlain), c.expected) << c.bytes;
  // No number here has more than three integer digits, so grouping changes nothing.
  EXPECT_EQ(SizeToText(1536, osGrouped), "1.5 KiB");
}

TEST_F(OutputFormatTest, TimeToText) {
  EXPECT_EQ(TimeToText(0.5, 0, osPlain), "12:00:00");
  EXPECT_EQ(TimeToText(0, 0, osPlain), "00:00:00");
  // 14:07:09 and 7 ms as a fraction of a day.
  const double t = (((14 * 60.0 + 7) * 60 + 9) * 1000 + 7) / 86400000.0;
  EXPECT_EQ(TimeToText(t, 3, osPlain), "14:07:09.007");
  EXPECT_EQ(TimeToText(t, 2, osPlain), "14:07:09.00");  // cut, not rounded
  EXPECT_EQ(TimeToText(t, 1, osPlain), "14:07:09.0");
  const double t2 = (((14 * 60.0 + 7) * 60 + 9) * 1000 + 999) / 86400000.0;
  EXPECT_EQ(TimeToText(t2, 2, osPlain), "14:07:09.99");
  // Within the last half millisecond of a day the time rounds to 24:00:00.
  const double lastQuarterMs = 1.0 - 0.25 / 86400000.0;
  // 86399999.75 ms rounds to 86400000.
  EXPECT_EQ(TimeToText(lastQuarterMs, 0, osPlain), "24:00:00");
  EXPECT_EQ(TimeToText(lastQuarterMs, 3, osPlain), "24:00:00.000");
  // The date is not moved to the next day.
  EXPECT_EQ(DateTimeToText(45356.0 + lastQuarterMs, 0, osPlain), "2024-03-05 24:00:00");
}

TEST_F(OutputFormatTest, ClockText) {
  EXPECT_EQ(ClockText(-1000, 0, osPlain), "-00:00:01");
  // From 100 hours on the hours are not padded to two places, and under osGrouped they are
  // grouped.
  EXPECT_EQ(ClockText(int64_t{100} * 3600000, 0, osPlain), "100:00:00");
  EXPECT_EQ(ClockText(int64_t{1234} * 3600000, 0, osGrouped), "1,234:00:00");
  EXPECT_EQ(ClockText(4294967295000, 3, osPlain), "999:59:59.999");
  // 4294967294 seconds are 1193046 hours, 28 minutes and 14 seconds.
  EXPECT_EQ(ClockText(4294967294999, 0, osPlain), "1193046:28:14");
}

TEST_F(OutputFormatTest, DatesAndDateTimes) {
  const double day = platform::EncodeDate(2024, 3, 5);
  EXPECT_EQ(DateToText(day, osPlain), "2024-03-05");
  // The time of day is dropped.
  EXPECT_EQ(DateToText(day + 0.99, osGrouped), "2024-03-05");
  EXPECT_EQ(DateToText(0, osPlain), "");
  EXPECT_EQ(DateToText(0, osSystem), "");
  EXPECT_EQ(DateTimeToText(0, 3, osPlain), "");
  const double stamp = day + (((14 * 60.0 + 7) * 60 + 9) * 1000 + 42) / 86400000.0;
  EXPECT_EQ(DateTimeToText(stamp, 3, osPlain), "2024-03-05 14:07:09.042");
  // A time without a date keeps the blank that separates the empty date.
  EXPECT_EQ(DateTimeToText(0.5, 0, osPlain), " 12:00:00");
  EXPECT_EQ(DateToText(1, osPlain), "1899-12-31");
  // -1.25 truncates toward zero to day -1, and the time uses the absolute fraction 0.25.
  EXPECT_EQ(DateToText(-1.25, osPlain), "1899-12-29");
  EXPECT_EQ(DateTimeToText(-1.25, 0, osPlain), "1899-12-29 06:00:00");
}

// Locale output differs between machines, so only the shape is checked: a non-empty date, no
// failure text, a 12 in the time, and the combined text as date, blank, time.
TEST_F(OutputFormatTest, SystemDatesComeFromTheLocale) {
  const double stamp = platform::EncodeDate(2024, 3, 5) + 0.5;
  const std::string date = DateToText(stamp, osSystem);
  const std::string time = TimeToText(stamp - std::trunc(stamp), 0, osSystem);
  EXPECT_FALSE(date.empty());
  EXPECT_NE(date, "unknown");
  EXPECT_NE(time.find("12"), std::string::npos);
  EXPECT_EQ(DateTimeToText(stamp, 0, osSystem), date + " " + time);
}

// A plain TEST: SnapshotFromTexts only builds a value and installs nothing.
TEST(RegionalSnapshotTest, FromTexts) {
  TRegionalSnapshot s = SnapshotFromTexts(true, ",", ".", "3;0", "-", "1", "1");
  EXPECT_EQ(s.DecimalSeparator, ",");
  EXPECT_EQ(s.FirstGroup, 3);
  EXPECT_EQ(s.SecondGroup, 0);
  // Non-numeric fields take their fallbacks; "x" has no second grouping field, so that one is 0.
  s = SnapshotFromTexts(true, ".", ",", "x", "-", "x", "y");
  EXPECT_EQ(s.FirstGroup, 3);  // not a number
  EXPECT_EQ(s.SecondGroup, 0);
  EXPECT_EQ(s.NegativeForm, 1);
  EXPECT_EQ(s.LeadingZero, 2);
  s = SnapshotFromTexts(true, ".", ",", "3;2;0", "-", "4", "0");
  EXPECT_EQ(s.SecondGroup, 2);
  EXPECT_EQ(s.NegativeForm, 4);
  EXPECT_EQ(s.LeadingZero, 0);
  s = SnapshotFromTexts(false, "", "", "", "", "", "");  // nothing could be queried
  EXPECT_EQ(s.DecimalSeparator, ".");
  EXPECT_EQ(s.ThousandSeparator, ",");
  // The grouping text used without a query is "0", not empty, so the fallback 3 does not apply.
  EXPECT_EQ(s.FirstGroup, 0);
  EXPECT_EQ(s.SecondGroup, 0);
  EXPECT_EQ(s.NegativeSign, "-");
  EXPECT_EQ(s.NegativeForm, 1);
  EXPECT_EQ(s.LeadingZero, 2);
}
