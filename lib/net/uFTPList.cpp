/*
 * Turns FTP directory-listing text into TFTPListItem entries. ForEachLine splits a reply into
 * lines, drops a trailing CR and skips empty lines. ParseMLSDListing passes each line to
 * ParseMLSDLine; ParseLISTListing tries ParseUnixListLine and then ParseDOSListLine. The line
 * parsers split words with SplitWords, read numbers with ReadNumber and times with MakeDateTime,
 * and drop any entry whose name UsableName refuses. One item is reused for every line, and each
 * parser resets it first, so fields from a rejected line never reach the next entry.
 */
#include "net/uFTPList.h"

#include <array>
#include <charconv>

namespace {

using std::string_view;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Only ASCII letters are folded and no locale is consulted, so comparisons give the same result on
// every platform.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(string_view a, string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool AllDigits(string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// A number of digits only; false on anything else or on overflow.
template <typename T>
bool ReadNumber(string_view text, T& value) {
  if (!AllDigits(text)) return false;
  // AllDigits has already ruled out signs and blanks, so only overflow can fail here; from_chars
  // then reports result_out_of_range and the value is refused.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool UsableName(string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Tab, and any CR left inside a name, count as control characters. Bytes of 0x80 and above
    // pass, so UTF-8 names are kept.
    if (u < 0x20 || u == 0x7f || c == '/') return false;
  }
  return true;
}

bool MakeDateTime(int year, int month, int day, int hour, int minute, int second,
                  platform::TDateTime& result) {
  // Second 60 is allowed for a leap second. Negative parts need no check because callers only pass
  // values read from digit strings.
  if (!platform::IsValidDate(year, month, day) || hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  // A leap second stays in its minute.
  result = platform::EncodeDateTime({year, month, day, hour, minute, second > 59 ? 59 : second, 0});
  return true;
}

template <typename Fn>
void ForEachLine(string_view text, Fn&& fn) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    string_view line = text.substr(0, end);
    // With no further newline, substr(0, npos) takes the rest of the text and the text becomes
    // empty, which ends the loop. For example, "a\r\n\nb" yields "a" and "b".
    text = end == string_view::npos ? string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) fn(line);
  }
}

// Whitespace-separated words with where each one ends in the line.
struct Word {
  string_view text;
  // Index just past the word. Callers use it to find where a file name starts, so blanks inside
  // the name are kept.
  size_t end;
};

std::vector<Word> SplitWords(string_view line, size_t maxWords) {
  std::vector<Word> words;
  size_t i = 0;
  // Splitting stops after maxWords words, so the rest of the line, usually a name that may hold
  // blanks, is not split.
  while (i < line.size() && words.size() < maxWords) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back({line.substr(start, i - start), i});
  }
  return words;
}

// --- MLSD ---------------------------------------------------------------------------------

// "YYYYMMDDHHMMSS" with an optional fraction, in UTC.
bool ReadMLSDTime(string_view value, platform::TDateTime& result) {
  // The 14 digits are checked up front, so the ReadNumber calls below cannot fail. Any fraction
  // after them is ignored.
  if (value.size() < 14 || !AllDigits(value.substr(0, 14))) return false;
  int parts[6] = {};
  const size_t widths[6] = {4, 2, 2, 2, 2, 2};
  size_t pos = 0;
  for (int k = 0; k < 6; ++k) {
    ReadNumber(value.substr(pos, widths[k]), parts[k]);
    pos += widths[k];
  }
  return MakeDateTime(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], result);
}

// One "name=value" fact; false when the entry is to be left out.
bool ApplyFact(string_view fact, TFTPListItem& item) {
  const size_t eq = fact.find('=');
  if (eq == string_view::npos) return true;  // unknown form: ignore this fact only
  const string_view name = fact.substr(0, eq);
  const string_view value = fact.substr(eq + 1);
  if (EqualNoCase(name, "type")) {
    // These types mark the listed directory itself and its parent; returning false drops the whole
    // line.
    if (EqualNoCase(value, "cdir") || EqualNoCase(value, "pdir")) return false;
    item.ItemType = EqualNoCase(value, "file")  ? ikFile
                    : EqualNoCase(value, "dir") ? ikFolder
                                                : ikOther;
  } else if (EqualNoCase(name, "size") || EqualNoCase(name, "sizd")) {
    // An unreadable size or modify fact drops the entry instead of leaving the field at 0.
    if (!ReadNumber(value, item.Size)) return false;
  } else if (EqualNoCase(name, "modify")) {
    if (!ReadMLSDTime(value, item.ModifiedDate)) return false;
  }
  return true;
}

// --- LIST, Unix form ----------------------------------------------------------------------

int MonthNumber(string_view word) {
  static constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  for (size_t m = 0; m < kMonths.size(); ++m) {
    // Returns 1 to 12, and 0 for a word that is no month name; FindUnixMonth treats 0 as no match.
    if (EqualNoCase(word, kMonths[m])) return static_cast<int>(m) + 1;
  }
  return 0;
}

// "HH:MM" or "H:MM".
bool ReadClock(string_view text, int& hour, int& minute) {
  const size_t colon = text.find(':');
  // The colon must sit at index 1 or 2 and be followed by exactly two digits: "9:05" and "09:05"
  // pass, but "123:45" and "9:5" fail.
  if (colon == string_view::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
    return false;
  }
  return ReadNumber(text.substr(0, colon), hour) && ReadNumber(text.substr(colon + 1), minute) &&
         hour < 24 && minute < 60;
}

// The date of month, day and year-or-time words; a date without a year is placed in the
// newest year that is not clearly in the future (ls leaves the year out for recent files).
bool ReadUnixDate(int month, string_view dayWord, string_view yearOrTime, platform::TDateTime now,
                  platform::TDateTime& result) {
  int day = 0;
  if (!ReadNumber(dayWord, day) || day < 1 || day > 31) return false;
  int hour = 0;
  int minute = 0;
  int year = 0;
  if (ReadClock(yearOrTime, hour, minute)) {
    const int thisYear = platform::DecodeDateTime(now).Year;
    // The first valid date that is at most two days after now wins. For example, "Dec 5 10:00"
    // read in March is placed in the previous year. Going back up to four years lets Feb 29 reach
    // a leap year.
    for (year = thisYear; year >= thisYear - 4; --year) {
      if (MakeDateTime(year, month, day, hour, minute, 0, result) && result <= now + 2.0) {
        return true;
      }
    }
    return false;
  }
  // A year word must be exactly four digits; the time of day is then midnight.
  if (yearOrTime.size() != 4 || !ReadNumber(yearOrTime, year)) return false;
  return MakeDateTime(year, month, day, 0, 0, 0, result);
}

TFTPItemKind UnixKind(char type) {
  if (type == '-') return ikFile;
  if (type == 'd') return ikFolder;
  return ikOther;
}

bool IsUnixPermissions(string_view word) {
  static constexpr string_view kTypes = "-dlbcpsDn";
  // Only the type letter and a length of at least 10 are checked. Longer words, such as those with
  // an ACL marker, also pass.
  return word.size() >= 10 && kTypes.find(word[0]) != string_view::npos;
}

// Where the month word is: after size, which follows owner and group (or owner alone on
// servers that leave the group out).
bool FindUnixMonth(const std::vector<Word>& words, size_t& month) {
  // In the usual layout (permissions, links, owner, group, size) the month is word 5. Word 4 fits
  // a layout without group, and 6 or 7 fit extra columns. The m + 2 check keeps the day and
  // year-or-time words inside the vector.
  static constexpr size_t kCandidates[] = {5, 4, 3, 6, 7};
  for (size_t m : kCandidates) {
    if (m + 2 < words.size() && MonthNumber(words[m].text) != 0 && AllDigits(words[m - 1].text)) {
      month = m;
      return true;
    }
  }
  return false;
}

// --- LIST, DOS form -----------------------------------------------------------------------

// "MM-DD-YY" or "MM-DD-YYYY"; two-digit years below 70 are in the 2000s.
bool ReadDOSDate(string_view text, int& year, int& month, int& day) {
  // The year part, substr(6), must be all digits, so a bad length or letter fails here.
  if ((text.size() != 8 && text.size() != 10) || text[2] != '-' || text[5] != '-') return false;
  if (!ReadNumber(text.substr(0, 2), month) || !ReadNumber(text.substr(3, 2), day) ||
      !ReadNumber(text.substr(6), year)) {
    return false;
  }
  // "05" becomes 2005 and "98" becomes 1998.
  if (text.size() == 8) year += year < 70 ? 2000 : 1900;
  return true;
}

// "HH:MM", "HH:MMAM" or "HH:MMPM".
bool ReadDOSTime(string_view text, int& hour, int& minute) {
  bool pm = false;
  bool twelveHour = false;
  if (text.size() > 2 && (EqualNoCase(text.substr(text.size() - 2), "AM") ||
                          EqualNoCase(text.substr(text.size() - 2), "PM"))) {
    twelveHour = true;
    pm = Lower(text[text.size() - 2]) == 'p';
    text.remove_suffix(2);
  }
  if (!ReadClock(text, hour, minute)) return false;
  if (twelveHour) {
    if (hour < 1 || hour > 12) return false;
    // 12AM becomes 0, 12PM stays 12, and 1PM becomes 13.
    hour = hour % 12 + (pm ? 12 : 0);
  }
  return true;
}

}  // namespace

bool ParseMLSDLine(string_view line, TFTPListItem& item) {
  item = TFTPListItem();
  // Set before the facts are read, so an MLSD entry is marked UTC even when it has no modify fact
  // and its date stays 0.
  item.ModifiedIsUTC = true;
  // Facts hold no blank, so the first blank ends them; the name may hold anything else.
  const size_t blank = line.find(' ');
  if (blank == string_view::npos) return false;
  string_view facts = line.substr(0, blank);
  const string_view name = line.substr(blank + 1);
  while (!facts.empty()) {
    const size_t semicolon = facts.find(';');
    if (!ApplyFact(facts.substr(0, semicolon), item)) return false;
    facts = semicolon == string_view::npos ? string_view() : facts.substr(semicolon + 1);
  }
  if (!UsableName(name)) return false;
  item.FileName = std::string(name);
  return true;
}

bool ParseUnixListLine(string_view line, platform::TDateTime now, TFTPListItem& item) {
  item = TFTPListItem();
  // Ten words reach the furthest month candidate, word 7, plus its day and year-or-time words.
  const std::vector<Word> words = SplitWords(line, 10);
  size_t m = 0;
  if (words.empty() || !IsUnixPermissions(words[0].text) || !FindUnixMonth(words, m)) {
    return false;
  }
  // The word before the month is the size, which FindUnixMonth has already checked is all digits.
  if (!ReadNumber(words[m - 1].text, item.Size) ||
      !ReadUnixDate(MonthNumber(words[m].text), words[m + 1].text, words[m + 2].text, now,
                    item.ModifiedDate)) {
    return false;
  }
  // ls pads the columns before the name, never after them: the name starts one blank on.
  const size_t start = words[m + 2].end + 1;
  // A line that ends right after the time has no name.
  if (start >= line.size()) return false;
  string_view name = line.substr(start);
  // Links ('l') and devices become ikOther.
  item.ItemType = UnixKind(words[0].text[0]);
  // A link listed as "name -> target" keeps only "name". Without " -> ", find returns npos and the
  // whole rest is kept.
  if (words[0].text[0] == 'l') name = name.substr(0, name.find(" -> "));
  if (!UsableName(name)) return false;
  item.FileName = std::string(name);
  return true;
}

bool ParseDOSListLine(string_view line, TFTPListItem& item) {
  item = TFTPListItem();
  // Date, time, and either size or <DIR>; the name follows them.
  const std::vector<Word> words = SplitWords(line, 3);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (words.size() < 3 || !ReadDOSDate(words[0].text, year, month, day) ||
      !ReadDOSTime(words[1].text, hour, minute) ||
      !MakeDateTime(year, month, day, hour, minute, 0, item.ModifiedDate)) {
    return false;
  }
  size_t start = words[2].end;
  // The <DIR> marker is followed by padding, so every blank up to the name is skipped.
  if (EqualNoCase(words[2].text, "<DIR>")) {
    item.ItemType = ikFolder;
    while (start < line.size() && line[start] == ' ') ++start;
  } else {
    if (!ReadNumber(words[2].text, item.Size)) return false;
    ++start;  // the size is right-aligned; the name follows one blank on
  }
  if (start >= line.size()) return false;
  const string_view name = line.substr(start);
  if (!UsableName(name)) return false;
  item.FileName = std::string(name);
  return true;
}

TFTPListing ParseMLSDListing(string_view text) {
  TFTPListing listing;
  TFTPListItem item;
  ForEachLine(text, [&](string_view line) {
    // The moved-from item is reset by the next parse call before it is used again.
    if (ParseMLSDLine(line, item)) listing.push_back(std::move(item));
  });
  return listing;
}

TFTPListing ParseLISTListing(string_view text, platform::TDateTime now) {
  TFTPListing listing;
  TFTPListItem item;
  ForEachLine(text, [&](string_view line) {
    // The DOS form is tried only when the Unix form fails.
    if (ParseUnixListLine(line, now, item) || ParseDOSListLine(line, item)) {
      listing.push_back(std::move(item));
    }
  });
  return listing;
}
