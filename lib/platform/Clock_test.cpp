/*
 * Tests the calendar arithmetic against known day counts, round trips of fields and the validity
 * of dates. It also checks the time zone conversions under a fixed TZ rule and compares the clock
 * readings with each other. The time zone test saves TZ and puts it back afterwards, with
 * ReloadTimeZone after each change.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cmath>

#include "platform/Environment.h"

using namespace platform;

TEST(ClockTest, DayCountsOfKnownDates) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
  // 2000-02-29 checks a leap day in a century year divisible by 400.
  EXPECT_EQ(EncodeDate(2024, 3, 5), 45356.0);
  EXPECT_EQ(EncodeDate(2000, 2, 29), 36585.0);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1.0);
}

TEST(ClockTest, RoundTripOfFields) {
  const CalendarFields cases[] = {
      {2024, 3, 5, 14, 7, 9, 42}, {1999, 12, 31, 23, 59, 59, 999}, {2000, 2, 29, 0, 0, 0, 0},
      {1601, 1, 1, 12, 0, 0, 0},  {9999, 12, 31, 23, 59, 59, 0},    {1899, 12, 29, 6, 0, 0, 0},
  };
  for (const CalendarFields& f : cases) {
    const CalendarFields g = DecodeDateTime(EncodeDateTime(f));
    EXPECT_EQ(g.Year, f.Year);
    EXPECT_EQ(g.Month, f.Month);
    EXPECT_EQ(g.Day, f.Day);
    EXPECT_EQ(g.Hour, f.Hour);
    EXPECT_EQ(g.Minute, f.Minute);
    EXPECT_EQ(g.Second, f.Second);
    EXPECT_EQ(g.Millisecond, f.Millisecond);
  }
  // Negative day counts: the fraction still counts forward from midnight.
  const CalendarFields f = DecodeDateTime(-1.25);
  EXPECT_EQ(f.Day, 29);
  EXPECT_EQ(f.Hour, 6);
}

TEST(ClockTest, ValidDates) {
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  EXPECT_FALSE(IsValidDate(1900, 2, 29));
  EXPECT_FALSE(IsValidDate(2024, 13, 1));
  EXPECT_FALSE(IsValidDate(2024, 4, 31));
}

TEST(ClockTest, TimeZoneConversions) {
  if (testsupport::OnWindows()) {
    GTEST_SKIP() << "Windows takes the time zone from its own settings, not from TZ";
  }
  std::string saved;
  const bool had = GetEnv("TZ", saved);
  // In the POSIX TZ form, standard time is UTC+1 and summer time applies from the last Sunday in
  // March to the last Sunday in October, so January is one hour ahead and July two.
  SetEnv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  ReloadTimeZone();
  const double winterLocal = EncodeDateTime({2024, 1, 15, 12, 0, 0, 0});
  const double summerLocal = EncodeDateTime({2024, 7, 15, 12, 0, 0, 0});
  // One hour is 1/24 of a day; the tolerance of 1e-9 day is well under a millisecond.
  EXPECT_NEAR(LocalToUTC(winterLocal), winterLocal - 1.0 / 24, 1e-9);
  EXPECT_NEAR(LocalToUTC(summerLocal), summerLocal - 2.0 / 24, 1e-9);
  EXPECT_NEAR(UTCToLocal(winterLocal - 1.0 / 24), winterLocal, 1e-9);
  // TZ is restored to its earlier value, or removed when it was unset, so later tests see the
  // original zone.
  if (had) {
    SetEnv("TZ", saved);
  } else {
    UnsetEnv("TZ");
  }
  ReloadTimeZone();
}

TEST(ClockTest, NowAgreesWithUTC) {
  const double local = NowLocal();
  const double utc = NowUTC();
  // Two seconds as a day fraction allow for time passing between the two readings.
  EXPECT_NEAR(LocalToUTC(local), utc, 2.0 / 86400);
  EXPECT_NEAR(DateTimeToUnix(UnixToDateTime(1700000000.5)), 1700000000.5, 1e-3);
}
