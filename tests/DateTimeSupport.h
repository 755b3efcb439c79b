// Date-times for expected values in tests.
#pragma once

#include "platform/Clock.h"

namespace testsupport {

inline platform::TDateTime DateTimeOf(int year, int month, int day, int hour = 0, int minute = 0,
                                      int second = 0) {
  platform::CalendarFields f;
  f.Year = year;
  f.Month = month;
  f.Day = day;
  f.Hour = hour;
  f.Minute = minute;
  f.Second = second;
  return platform::EncodeDateTime(f);
}

}  // namespace testsupport
