/*
 * Reads the system clock and converts between local time and UTC with the Windows time zone API,
 * going from day counts to fields to SYSTEMTIME and back. Any failed step returns the input
 * unchanged.
 */
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Windows_win32.h"

namespace platform {
namespace {

CalendarFields FieldsOf(const SYSTEMTIME& t) {
  return CalendarFields{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace

TDateTime NowLocal() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return EncodeDateTime(FieldsOf(t));
}

TDateTime NowUTC() {
  return UnixToDateTime(FileTimeToUnix(FileTimeNow()));
}

TDateTime LocalToUTC(TDateTime local) {
  SYSTEMTIME in, out;
  // A null time zone means the zone currently active on the system; the input is returned
  // unchanged when ToSystemTime or the conversion reports failure.
  if (!ToSystemTime(DecodeDateTime(local), in) ||
      !TzSpecificLocalTimeToSystemTime(nullptr, &in, &out)) {
    return local;
  }
  return EncodeDateTime(FieldsOf(out));
}

TDateTime UTCToLocal(TDateTime utc) {
  SYSTEMTIME in, out;
  if (!ToSystemTime(DecodeDateTime(utc), in) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &in, &out))
    return utc;
  return EncodeDateTime(FieldsOf(out));
}

// Windows takes its time zone from its own settings, not from the environment.
void ReloadTimeZone() {}

}  // namespace platform
