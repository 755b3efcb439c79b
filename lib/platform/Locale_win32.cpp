/*
 * Answers the locale queries from the Windows user-default locale, asking the system afresh on
 * each call. Every answer goes through a 128-character wide buffer and is narrowed to a string.
 * Dates and times are first turned into a SYSTEMTIME; the combined form joins the short date and
 * the time with one space.
 */
#include "platform/Locale.h"
#include "platform/Windows_win32.h"

namespace platform {
namespace {

bool LocaleText(LCTYPE item, std::string& text) {
  wchar_t buffer[128];
  // The count returned includes the terminating null, hence n - 1 below. A value that does not fit
  // the buffer makes the call fail, and text is left untouched.
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, 128);
  if (n <= 0) return false;
  text = Narrow(std::wstring_view(buffer, static_cast<size_t>(n - 1)));
  return true;
}

bool DatePart(const SYSTEMTIME& t, std::string& text) {
  wchar_t buffer[128];
  const int n =
      GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buffer, 128, nullptr);
  if (n <= 0) return false;
  text = Narrow(std::wstring_view(buffer, static_cast<size_t>(n - 1)));
  return true;
}

bool TimePart(const SYSTEMTIME& t, std::string& text) {
  wchar_t buffer[128];
  const int n = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &t, nullptr, buffer, 128);
  if (n <= 0) return false;
  text = Narrow(std::wstring_view(buffer, static_cast<size_t>(n - 1)));
  return true;
}

}  // namespace

// The regional settings come from the user's locale on each query; the C library stays "C".
void InitProcessLocale() {}

RegionalTexts ReadRegionalTexts() {
  RegionalTexts r;
  // Only the decimal separator decides Queried. If a later item fails, its field stays empty.
  r.Queried = LocaleText(LOCALE_SDECIMAL, r.DecimalSeparator);
  if (!r.Queried) return r;
  LocaleText(LOCALE_STHOUSAND, r.ThousandSeparator);
  LocaleText(LOCALE_SGROUPING, r.Grouping);
  LocaleText(LOCALE_SNEGATIVESIGN, r.NegativeSign);
  LocaleText(LOCALE_INEGNUMBER, r.NegativeForm);
  LocaleText(LOCALE_ILZERO, r.LeadingZero);
  return r;
}

bool FormatLocaleDate(const CalendarFields& f, std::string& text) {
  SYSTEMTIME t;
  return ToSystemTime(f, t) && DatePart(t, text);
}

bool FormatLocaleTime(const CalendarFields& f, std::string& text) {
  SYSTEMTIME t;
  return ToSystemTime(f, t) && TimePart(t, text);
}

bool FormatLocaleDateTime(const CalendarFields& f, std::string& text) {
  SYSTEMTIME t;
  std::string date, time;
  // Fails as a whole if the conversion or either part fails, so text is never half-written.
  if (!ToSystemTime(f, t) || !DatePart(t, date) || !TimePart(t, time)) return false;
  text = date + " " + time;
  return true;
}

}  // namespace platform
