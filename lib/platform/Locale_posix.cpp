#include <limits.h>
#include <locale.h>
#include <time.h>

#include "platform/CalendarTm_posix.h"
#include "platform/Locale.h"

namespace platform {
namespace {

// POSIX grouping repeats its last size unless it ends with CHAR_MAX; the regional form used by
// the formatter lists the sizes and ends with 0 for "repeat".
std::string GroupingText(const char* grouping) {
  if (grouping == nullptr || *grouping == 0) return "0";
  std::string text;
  const char* p = grouping;
  int last = -1;
  for (; *p != 0 && *p != CHAR_MAX; ++p) {
    if (*p == last && (p[1] == 0)) break;  // "3;3" repeating is the same as "3" repeating
    if (!text.empty()) text += ';';
    text += std::to_string(static_cast<int>(*p));
    last = *p;
  }
  if (*p != CHAR_MAX) text += ";0";
  return text;
}

bool Format(const char* pattern, const CalendarFields& f, std::string& text) {
  const struct tm t = ToTm(f);
  char buffer[256];
  const size_t n = strftime(buffer, sizeof buffer, pattern, &t);
  if (n == 0) return false;
  text.assign(buffer, n);
  return true;
}

}  // namespace

void InitProcessLocale() {
  setlocale(LC_ALL, "");
  // Numbers in the C library (strtod, printf) keep the "." the evaluator and file formats use.
  setlocale(LC_NUMERIC, "C");
}

RegionalTexts ReadRegionalTexts() {
  RegionalTexts r;
  // LC_NUMERIC stays "C" for the C library; the user's numeric settings come from a
  // locale object built from the environment.
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return r;
  locale_t previous = uselocale(user);
  const struct lconv* lc = localeconv();
  if (lc != nullptr) {
    r.Queried = true;
    r.DecimalSeparator = lc->decimal_point ? lc->decimal_point : "";
    r.ThousandSeparator = lc->thousands_sep ? lc->thousands_sep : "";
    r.Grouping = GroupingText(lc->grouping);
    r.NegativeSign = "-";  // numeric formatting has no locale sign of its own
    r.NegativeForm = "1";
    r.LeadingZero = "1";
  }
  uselocale(previous);
  freelocale(user);
  return r;
}

bool FormatLocaleDate(const CalendarFields& f, std::string& text) { return Format("%x", f, text); }

bool FormatLocaleTime(const CalendarFields& f, std::string& text) { return Format("%X", f, text); }

bool FormatLocaleDateTime(const CalendarFields& f, std::string& text) {
  return Format("%x %X", f, text);
}

}  // namespace platform
