/*
 * Turns signed 64-bit integers, fixed-point values, byte counts and day-based date and time values
 * into text in three styles: plain, fixed grouping with '.' and ',', or the regional settings in a
 * process-wide snapshot. IntToText is the core: it writes the magnitude in OutputRadix, splits off
 * the decimal places, groups both parts and then applies the sign form; SizeToText and ClockText
 * build on it, and PictureToText fills fixed-width masks for dates and clock fields. Under
 * osSystem, numbers read the snapshot through RegionalSnapshot on each call, while dates and times
 * come from the platform locale instead. The snapshot is installed by LoadRegionalSnapshot or
 * SetRegionalSnapshot, and the built-in defaults apply before that and after
 * ReleaseRegionalSnapshot.
 */
#include "text/uOutputFormat.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Locale.h"
#include "text/uMath.h"
#include "text/uStrings.h"

// Read by IntToText and PictureToText, and through them by the size, date and clock texts;
// DigitsInBase turns values outside 2..36 into 10.
uint8_t OutputRadix = 10;

namespace {

constexpr char kDigitChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// IntToText and PictureToText refuse both extremes, not only the minimum, and return
// kOutOf64BitRange for them.
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

// Heap copy of the installed snapshot; null means the defaults apply.
TRegionalSnapshot* gSnapshot = nullptr;

// Negates in unsigned arithmetic, so the minimum int64 gives 2^63 instead of overflowing.
uint64_t Magnitude(int64_t value) {
  return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

struct Separators {
  std::string Decimal;
  std::string Thousand;
  int IntegerGroup;
  int FractionGroup;
};

// osPlain and any unknown style take the default branch: '.' as the decimal point and no grouping,
// since a group size of 0 turns it off.
Separators SeparatorsOf(TOutputStyle style) {
  switch (style) {
    case osGrouped: return {".", ",", 3, 3};
    case osSystem: {
      const TRegionalSnapshot& s = RegionalSnapshot();
      return {s.DecimalSeparator, s.ThousandSeparator, s.FirstGroup, s.SecondGroup};
    }
    default: return {".", "", 0, 0};
  }
}

// Groups digits from the right end (integer part) or from the left end (fraction part).
std::string Grouped(const std::string& digits, int size, const std::string& separator,
                    bool fromRight) {
  // Example: "1234567" with size 3 from the right gets separators before i = 1 and i = 4, where 6
  // and 3 digits remain, giving "1,234,567"; from the left, "5678" gets one before i = 3, giving
  // "567,8".
  if (size <= 0 || digits.size() <= static_cast<size_t>(size)) return digits;
  std::string result;
  const size_t n = digits.size();
  const size_t step = static_cast<size_t>(size);
  for (size_t i = 0; i < n; ++i) {
    const size_t done = fromRight ? n - i : i;  // digits on the grouping side of position i
    if (i > 0 && done % step == 0) result += separator;
    result += digits[i];
  }
  return result;
}

// Only a non-empty text that from_chars consumes completely counts, so "3x" and "" both give the
// fallback.
int ParseIntOr(const std::string& text, int fallback) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty() ? value : fallback;
}

std::string OsDateTime(TDateTime value, bool date, bool time) {
  const platform::CalendarFields f = platform::DecodeDateTime(value);
  std::string text;
  bool ok;
  if (date && time) {
    ok = platform::FormatLocaleDateTime(f, text);
  } else if (date) {
    ok = platform::FormatLocaleDate(f, text);
  } else {
    ok = platform::FormatLocaleTime(f, text);
  }
  return ok ? text : "unknown";
}

}  // namespace

// Fills the buffer from its end, least significant digit first; 64 characters hold the longest
// case, 2^64-1 in radix 2.
std::string DigitsInBase(uint64_t magnitude, unsigned radix) {
  if (radix < 2 || radix > 36) radix = 10;
  if (magnitude == 0) return "0";
  char buffer[64];
  size_t pos = sizeof buffer;
  while (magnitude != 0) {
    buffer[--pos] = kDigitChars[magnitude % radix];
    magnitude /= radix;
  }
  return std::string(buffer + pos, sizeof buffer - pos);
}

// Form 0 uses parentheses and ignores the sign text; 1, 5 and any other unlisted value put the
// sign directly in front.
std::string ApplyNegativeForm(const std::string& text, TOutputStyle style) {
  if (style != osSystem) return "-" + text;
  const TRegionalSnapshot& s = RegionalSnapshot();
  const std::string& sign = s.NegativeSign;
  switch (s.NegativeForm) {
    case 0: return "(" + text + ")";
    case 2: return sign + " " + text;
    case 3: return text + sign;
    case 4: return text + " " + sign;
    default: return sign + text;
  }
}

// decimals > 0 shows exactly that many places, decimals < 0 shows up to -decimals places with
// trailing zeros removed, and 0 shows an integer.
std::string IntToText(int64_t value, int decimals, TOutputStyle style) {
  if (value == kMin64 || value == kMax64) return kOutOf64BitRange;
  const Separators sep = SeparatorsOf(style);
  // Zero gets no digits, so the padding below yields only zeros: 0 with 3 places becomes "0.000".
  std::string digits = value == 0 ? "" : DigitsInBase(Magnitude(value), OutputRadix);
  std::string integerPart;
  std::string fraction;
  if (decimals == 0) {
    integerPart = value == 0 ? "0" : digits;
  } else {
    const size_t places = static_cast<size_t>(decimals < 0 ? -static_cast<int64_t>(decimals)
                                                           : decimals);
    // Example: 5 with 2 places is padded to "05" and split into "" and "05".
    if (digits.size() < places) digits.insert(0, places - digits.size(), '0');
    integerPart = digits.substr(0, digits.size() - places);
    fraction = digits.substr(digits.size() - places);
    // Example: 150 with -2 splits into "1" and "50", trimmed to "5", giving "1.5"; 100 trims to an
    // empty fraction, and no decimal separator is written.
    if (decimals < 0) TrimRightChars(fraction, "0");
  }
  // Under osSystem only LeadingZero 1 adds the zero, so with 0 or the default 2, 5 with 2 places
  // comes out without it, as in ",05".
  if (integerPart.empty() && (style != osSystem || RegionalSnapshot().LeadingZero == 1)) {
    integerPart = "0";
  }
  std::string text = Grouped(integerPart, sep.IntegerGroup, sep.Thousand, true);
  if (!fraction.empty()) {
    text += sep.Decimal;
    text += Grouped(fraction, sep.FractionGroup, sep.Thousand, false);
  }
  return value < 0 ? ApplyNegativeForm(text, style) : text;
}

// Fills the mask right to left with digits in OutputRadix. '0' always shows a digit. '#' left of
// the first '.' turns blank once the digits run out. Right of it, zero digits are blanked until a
// nonzero one appears, after which empty places become '0'. Extra digits are dropped, so "0000"
// with 12345 gives "2345". ',' appears only while digits remain, '+' and '-' carry the sign, and
// other characters are omitted.
std::string PictureToText(const std::string& picture, int64_t value) {
  if (value == kMin64 || value == kMax64) return kOutOf64BitRange;
  const std::string digits = DigitsInBase(Magnitude(value), OutputRadix);
  const size_t dot = picture.find('.');
  const size_t p = dot == std::string::npos ? picture.size() : dot;  // 0-based position of "."
  size_t remaining = digits.size();
  bool started = false;
  std::string reversed;
  for (size_t i = picture.size(); i-- > 0;) {
    const char place = picture[i];
    const bool rightOfP = i > p;
    switch (place) {
      case '0':
      case '#':
        if (remaining > 0) {
          const char d = digits[--remaining];
          // Example: "#.##" with 50 blanks the last '0' and then shows '5', giving " .5 "; with 5,
          // the empty middle place becomes '0', giving " .05".
          if (d == '0' && place == '#' && rightOfP && !started) {
            reversed += ' ';
          } else {
            reversed += d;
            started = true;
          }
        } else if (place == '0') {
          reversed += '0';
          started = true;
        } else {
          reversed += rightOfP && started ? '0' : ' ';
        }
        break;
      // With no digit shown right of it, the point is blanked, so "#.##" with 0 gives four blanks.
      case '.': reversed += started ? '.' : ' '; break;
      case ',': reversed += remaining > 0 ? ',' : ' '; break;
      case ' ': reversed += ' '; break;
      case '+': reversed += value < 0 ? '-' : '+'; break;
      case '-': reversed += value < 0 ? '-' : ' '; break;
      default: break;
    }
  }
  return std::string(reversed.rbegin(), reversed.rend());
}

namespace {

// Each row is an upper bound. The value is scaled by factor / 2^shift and rounded, and factor 100
// with decimals -2 gives up to two places. Example: 1536 gives (153600 + 512) >> 10 = 150, shown
// as "1.5 KiB".
std::string SizeOfMagnitude(uint64_t m, TOutputStyle style) {
  if (m < 1024) {
    const auto count = static_cast<int64_t>(m);
    return IntToText(count, 0, style) + " byte" + PluralSuffix(count);
  }
  struct Row {
    uint64_t below;
    uint64_t factor;
    int shift;  // divisor 2^shift
    int decimals;
    char prefix;
  };
  static constexpr Row kRows[] = {
      {10240, 100, 10, -2, 'K'},
      {102400, 10, 10, -1, 'K'},
      {1048576, 1, 10, 0, 'K'},
      {10ull << 20, 100, 20, -2, 'M'},
      {100ull << 20, 10, 20, -1, 'M'},
      {1ull << 30, 1, 20, 0, 'M'},
      {10ull << 30, 100, 30, -2, 'G'},
      {100ull << 30, 10, 30, -1, 'G'},
      {1ull << 40, 1, 30, 0, 'G'},
      {10ull << 40, 100, 40, -2, 'T'},
      {100ull << 40, 10, 40, -1, 'T'},
      {1ull << 50, 1, 40, 0, 'T'},
      {10ull << 50, 100, 50, -2, 'P'},
      {100ull << 50, 10, 50, -1, 'P'},
      {1ull << 60, 1, 50, 0, 'P'},
  };
  for (const Row& row : kRows) {
    if (m < row.below) {
      // Adding half the divisor rounds to nearest, so a value just below a bound can show the next
      // unit's number: 1048575 gives "1024 KiB". The product stays within 64 bits because m is
      // below the row's bound.
      const uint64_t shown = (row.factor * m + (1ull << (row.shift - 1))) >> row.shift;
      return IntToText(static_cast<int64_t>(shown), row.decimals, style) + " " + row.prefix +
             "iB";
    }
  }
  // Dividing by 128 first keeps the product within 64 bits.
  const uint64_t shown = (100 * (m / 128) + (1ull << 52)) >> 53;
  // The maximum int64 gives 100 * (2^56 - 1) + 2^52 shifted by 53, which is 800, shown as "8 EiB".
  return IntToText(static_cast<int64_t>(shown), -2, style) + " EiB";
}

}  // namespace

// The plain "-" is used in every style; the minimum int64 works because Magnitude gives 2^63.
std::string SizeToText(int64_t bytes, TOutputStyle style) {
  const std::string text = SizeOfMagnitude(Magnitude(bytes), style);
  return bytes < 0 ? "-" + text : text;
}

// 0 means no date and gives an empty text. Other values are truncated toward zero, so -1.25 uses
// day -1. The four-place year mask drops any higher digits and any sign.
std::string DateToText(TDateTime value, TOutputStyle style) {
  if (value == 0) return "";
  if (style == osSystem) return OsDateTime(value, true, false);
  const platform::CalendarFields f = platform::DecodeDateTime(std::trunc(value));
  return PictureToText("0000", f.Year) + "-" + PictureToText("00", f.Month) + "-" +
         PictureToText("00", f.Day);
}

std::string TimeToText(TDateTime value, int decimals, TOutputStyle style) {
  if (style == osSystem) return OsDateTime(value, false, true);
  // Whole days are kept in the hours, so 1.5 gives 36:00:00; rounding turns the last half
  // millisecond of a day into 24:00:00.
  const long double ms = std::nearbyint(static_cast<long double>(value) * 86400000.0L);
  // Values whose milliseconds do not fit, and NaN, for which the comparison is false, are clamped;
  // ClockText then shows the 999:59:59.999 cap.
  if (!(std::fabs(ms) < 9.2e18L)) return ClockText(value < 0 ? kMin64 + 1 : kMax64, decimals, style);
  return ClockText(static_cast<int64_t>(ms), decimals, style);
}

std::string DateTimeToText(TDateTime value, int decimals, TOutputStyle style) {
  if (value == 0) return "";
  if (style == osSystem) return OsDateTime(value, true, true);
  const double whole = std::trunc(value);
  // The time uses the absolute fraction, so -1.25 gives day -1 with 06:00:00; a whole part of 0
  // gives an empty date, and the text starts with the blank.
  return DateToText(whole, style) + " " + TimeToText(std::fabs(value - whole), decimals, style);
}

void SplitMilliseconds(uint64_t ms, uint32_t& hours, uint32_t& minutes, uint32_t& seconds,
                       uint32_t& milliseconds) {
  // 4294967295000 is (2^32 - 1) * 1000: from there on, the whole seconds would not fit the 32-bit
  // total.
  if (ms >= 4294967295000ull) {
    hours = 999;
    minutes = 59;
    seconds = 59;
    milliseconds = 999;
    return;
  }
  uint32_t totalSeconds;
  DivModWide(ms, 1000, totalSeconds, milliseconds);
  seconds = totalSeconds % 60;
  minutes = totalSeconds / 60 % 60;
  // Hours are not wrapped at 24: 4294967294999 ms gives 1193046:28:14.
  hours = totalSeconds / 3600;
}

std::string ClockText(int64_t milliseconds, int decimals, TOutputStyle style) {
  std::string text = milliseconds < 0 ? "-" : "";
  uint32_t h, m, s, ms;
  SplitMilliseconds(Magnitude(milliseconds), h, m, s, ms);
  // From 100 hours on, IntToText writes the full number, so osGrouped gives "1,234".
  text += h < 100 ? PictureToText("00", h) : IntToText(h, 0, style);
  text += ":" + PictureToText("00", m) + ":" + PictureToText("00", s);
  // Fractions are cut, not rounded: 7 ms with 2 places gives ".00"; decimals outside 1..3 add
  // nothing.
  switch (decimals) {
    case 1: text += "." + PictureToText("0", ms / 100); break;
    case 2: text += "." + PictureToText("00", ms / 10); break;
    case 3: text += "." + PictureToText("000", ms); break;
    default: break;
  }
  return text;
}

TRegionalSnapshot SnapshotFromTexts(bool queried, const std::string& decimalSeparator,
                                    const std::string& thousandSeparator,
                                    const std::string& grouping, const std::string& negativeSign,
                                    const std::string& negativeForm,
                                    const std::string& leadingZero) {
  TRegionalSnapshot s;
  // Without a query, FirstGroup becomes 0, which turns regional grouping off, while the separators
  // and sign keep their struct defaults.
  const std::string groupingText = queried ? grouping : "0";
  if (queried) {
    s.DecimalSeparator = decimalSeparator;
    s.ThousandSeparator = thousandSeparator;
    s.NegativeSign = negativeSign;
  }
  int index = 1;
  // Reads ';'-separated fields from the 1-based index: "3;2;0" gives 3 and 2, while "x" falls back
  // to 3 and, with no second field, 0.
  s.FirstGroup = ParseIntOr(ReadUntilChar(groupingText, index, ';'), 3);
  s.SecondGroup = ParseIntOr(ReadUntilChar(groupingText, index, ';'), 0);
  s.NegativeForm = ParseIntOr(queried ? negativeForm : "1", 1);
  s.LeadingZero = ParseIntOr(queried ? leadingZero : "2", 2);
  return s;
}

void LoadRegionalSnapshot() {
  const platform::RegionalTexts t = platform::ReadRegionalTexts();
  SetRegionalSnapshot(SnapshotFromTexts(t.Queried, t.DecimalSeparator, t.ThousandSeparator,
                                        t.Grouping, t.NegativeSign, t.NegativeForm,
                                        t.LeadingZero));
}

const TRegionalSnapshot& RegionalSnapshot() {
  static const TRegionalSnapshot kDefaults;
  return gSnapshot != nullptr ? *gSnapshot : kDefaults;
}

// Assigning in place keeps references from RegionalSnapshot pointing at the current values.
void SetRegionalSnapshot(const TRegionalSnapshot& snapshot) {
  if (gSnapshot == nullptr) {
    gSnapshot = new TRegionalSnapshot(snapshot);
  } else {
    *gSnapshot = snapshot;
  }
}

// Afterwards RegionalSnapshot returns the defaults, and a later SetRegionalSnapshot allocates
// anew.
void ReleaseRegionalSnapshot() {
  delete gSnapshot;
  gSnapshot = nullptr;
}
