/*
 * Reads the system clock and converts between local time and UTC through the C library's time
 * zone, taken from TZ. Local values pass through broken-down time: FromTm turns a struct tm into a
 * day count, and ToTm builds one for mktime. ReloadTimeZone must follow any change to TZ.
 */
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/CalendarTm_posix.h"
#include "platform/Clock.h"

namespace platform {
namespace {

TDateTime FromTm(const struct tm& t, long nanoseconds) {
  CalendarFields f;
  f.Year = t.tm_year + 1900;
  f.Month = t.tm_mon + 1;
  f.Day = t.tm_mday;
  f.Hour = t.tm_hour;
  f.Minute = t.tm_min;
  f.Second = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second stays in its minute
  f.Millisecond = static_cast<int>(nanoseconds / 1000000);
  return EncodeDateTime(f);
}

}  // namespace

TDateTime NowLocal() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  localtime_r(&ts.tv_sec, &t);
  return FromTm(t, ts.tv_nsec);
}

// The nanoseconds are added as a fraction of a second before the result becomes a day count.
TDateTime NowUTC() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return UnixToDateTime(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
}

TDateTime LocalToUTC(TDateTime local) {
  const CalendarFields f = DecodeDateTime(local);
  struct tm t = ToTm(f);
  const time_t seconds = mktime(&t);
  // The local value is returned unchanged when mktime reports -1 and its normalized year differs
  // from the requested one.
  if (seconds == static_cast<time_t>(-1) && t.tm_year + 1900 != f.Year) return local;
  return UnixToDateTime(static_cast<double>(seconds) + f.Millisecond / 1000.0);
}

TDateTime UTCToLocal(TDateTime utc) {
  const double unix = DateTimeToUnix(utc);
  // floor keeps the fraction forward, so for times before 1970 the milliseconds stay non-negative.
  const double whole = std::floor(unix);
  const time_t seconds = static_cast<time_t>(whole);
  struct tm t;
  if (localtime_r(&seconds, &t) == nullptr) return utc;
  // The limit of 999 keeps rounding within the second: 10.9996 s gives lround(999.6) = 1000, which
  // becomes 999.
  return FromTm(t, std::min(999L, std::lround((unix - whole) * 1000.0)) * 1000000L);
}

void ReloadTimeZone() { tzset(); }

}  // namespace platform
