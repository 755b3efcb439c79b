// Clock, calendar and time zone. A date-time is a day count: whole days since 1899-12-30,
// the fraction is the time of day. For negative values the fraction still counts forward
// from midnight (-1.25 is 1899-12-29 06:00).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using TDateTime = double;

// 1970-01-01 as a day count.
inline constexpr double kUnixEpochDays = 25569.0;
inline constexpr double kMillisecondsPerDay = 86400000.0;

struct CalendarFields {
  int Year = 1899;
  int Month = 12;  // 1..12
  int Day = 30;    // 1..31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};

// Calendar arithmetic (proleptic Gregorian); no operating-system call.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeDateTime(const CalendarFields& fields);
CalendarFields DecodeDateTime(TDateTime value);
bool IsValidDate(int year, int month, int day);

// The system clock.
TDateTime NowLocal();
TDateTime NowUTC();

// Time zone of the process (TZ); values are day counts on either side.
TDateTime LocalToUTC(TDateTime local);
TDateTime UTCToLocal(TDateTime utc);
// Takes up a changed TZ variable.
void ReloadTimeZone();

// Seconds since 1970-01-01 UTC <-> day counts in UTC.
TDateTime UnixToDateTime(double unixSeconds);
double DateTimeToUnix(TDateTime utc);

}  // namespace platform
