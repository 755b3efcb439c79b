// The process locale: regional number settings and the locale's date and time forms.
#pragma once

#include <string>

#include "platform/Clock.h"

namespace platform {

// Takes the user's locale from the environment (LANG, LC_*); called once at start-up.
void InitProcessLocale();

// Regional number settings as texts in the form the output formatting reads them. A field
// that could not be queried is left empty (`Queried` false) so the caller applies its default.
struct RegionalTexts {
  bool Queried = false;
  std::string DecimalSeparator;
  std::string ThousandSeparator;
  std::string Grouping;  // ";"-separated group sizes, a final 0 meaning "repeat the last"
  std::string NegativeSign;
  std::string NegativeForm;
  std::string LeadingZero;
};
RegionalTexts ReadRegionalTexts();

// The locale's short date, long time and combined forms; false when formatting fails.
bool FormatLocaleDate(const CalendarFields& fields, std::string& text);
bool FormatLocaleTime(const CalendarFields& fields, std::string& text);
bool FormatLocaleDateTime(const CalendarFields& fields, std::string& text);

}  // namespace platform
