// Calendar arithmetic shared by every platform; no operating-system call belongs here.
#include "platform/Clock.h"

#include <cmath>

namespace platform {
namespace {

// Days from 1970-01-01 to a civil date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so February 29 is the last day of the year and January and
  // February belong to the previous year.
  y -= m <= 2;
  // Floor division, so negative years fall into the era below.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March 1; January 1 gives (153*10+2)/5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01: y is 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 + 135080 =
  // 719468, so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // The inverse of DaysFromCivil: shifts the origin to a March-based era, then splits the day into
  // era, year of era and day of year.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next civil year.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

bool IsValidDate(int year, int month, int day) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Only years 1 to 9999 count as valid.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= last;
}

TDateTime EncodeDate(int year, int month, int day) {
  return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                           static_cast<unsigned>(day))) +
         kUnixEpochDays;
}

TDateTime EncodeDateTime(const CalendarFields& f) {
  const double time =
      ((f.Hour * 60.0 + f.Minute) * 60.0 + f.Second) * 1000.0 + f.Millisecond;
  const double date = EncodeDate(f.Year, f.Month, f.Day);
  const double fraction = time / kMillisecondsPerDay;
  // Trace: 1899-12-29 06:00 gives a date of -1 and a fraction of 0.25, so the result is -1.25.
  return date >= 0 ? date + fraction : date - fraction;
}

CalendarFields DecodeDateTime(TDateTime value) {
  CalendarFields f;
  const double whole = std::trunc(value);
  // fabs reads the fraction of negative values forward from midnight, so -1.25 gives 21600000 ms,
  // which is 06:00.
  int64_t ms = std::llround(std::fabs(value - whole) * kMillisecondsPerDay);
  int64_t days = static_cast<int64_t>(whole);
  // For example, 0.99999999999 rounds to 86400000 ms and becomes day 1, 00:00.
  if (ms >= 86400000) {  // rounding reached the next midnight
    ms -= 86400000;
    days += value >= 0 ? 1 : -1;
  }
  CivilFromDays(days - static_cast<int64_t>(kUnixEpochDays), f.Year, f.Month, f.Day);
  f.Millisecond = static_cast<int>(ms % 1000);
  f.Second = static_cast<int>(ms / 1000 % 60);
  f.Minute = static_cast<int>(ms / 60000 % 60);
  f.Hour = static_cast<int>(ms / 3600000);
  return f;
}

// A day has 86400 seconds, and the epoch offset makes 0 seconds land on day 25569.
TDateTime UnixToDateTime(double unixSeconds) { return unixSeconds / 86400.0 + kUnixEpochDays; }

double DateTimeToUnix(TDateTime utc) { return (utc - kUnixEpochDays) * 86400.0; }

}  // namespace platform
