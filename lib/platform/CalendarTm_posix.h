// Calendar fields as the C library's broken-down time, for the POSIX sources of this folder.
#pragma once

#include <time.h>

#include "platform/Clock.h"

namespace platform {

// tm_isdst is left to the C library (-1).
inline struct tm ToTm(const CalendarFields& f) {
  struct tm t = {};
  t.tm_year = f.Year - 1900;
  t.tm_mon = f.Month - 1;
  t.tm_mday = f.Day;
  t.tm_hour = f.Hour;
  t.tm_min = f.Minute;
  t.tm_sec = f.Second;
  t.tm_isdst = -1;
  return t;
}

}  // namespace platform
