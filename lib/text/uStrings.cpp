/*
 * Byte-level string helpers for 1-based searching and field reading, replacing, trimming, quoting,
 * ASCII case changes, word spacing, hashing and name lists built from enum identifiers. FindFrom,
 * ReadUntilChar, ReadTextLine and CharAt count positions from 1 and give 0 or an empty result
 * outside the text. Case changes and word spacing test only ASCII letters, so other bytes pass
 * through unchanged.
 */
#include "text/uStrings.h"

#include "platform/Paths.h"

namespace {

bool InSet(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

// NUL counts as blank, the same set as kBlanks.
bool IsBlank(char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\v' || c == '\r' || c == ' ';
}

// Returns the 1-based position of the first match at or after from, or 0. Example: "b" in "abcb"
// from 3 searches from offset 2 and returns 4.
int FindFrom(std::string_view pattern, std::string_view text, int from) {
  if (pattern.empty() || pattern.size() > text.size()) return 0;
  if (from < 1) from = 1;
  if (static_cast<size_t>(from) > text.size()) return 0;
  const size_t p = text.find(pattern, static_cast<size_t>(from - 1));
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

void ReplaceAll(std::string& text, std::string_view oldPattern, std::string_view newPattern) {
  // An empty pattern would match at every position without advancing start.
  if (oldPattern.empty()) return;
  // Build a new text instead of deleting and inserting in place: linear in the length.
  std::string result;
  size_t start = 0;
  // The search runs on the original text, so replacements are never rescanned and matches do not
  // overlap: in "aaa", "aa" matches once.
  for (size_t p = text.find(oldPattern); p != std::string::npos;
       p = text.find(oldPattern, start)) {
    result.append(text, start, p - start);
    result.append(newPattern);
    start = p + oldPattern.size();
  }
  // start stays 0 only when nothing matched, because each match moves it past a non-empty pattern.
  if (start == 0) return;
  result.append(text, start, std::string::npos);
  text = std::move(result);
}

std::string Replaced(std::string text, std::string_view oldPattern, std::string_view newPattern) {
  ReplaceAll(text, oldPattern, newPattern);
  return text;
}

void ReplaceMany(std::string& text, std::span<const std::string> oldPatterns,
                 std::span<const std::string> newPatterns) {
  const size_t n = oldPatterns.size() < newPatterns.size() ? oldPatterns.size()
                                                            : newPatterns.size();
  std::vector<size_t> matched(n, 0);
  std::string result;
  result.reserve(text.size());
  // Each pattern counts how many of its characters end the output so far; on a full match those
  // characters are cut and the replacement appended. Example: pattern "ab" in "aab": 'a' counts 1,
  // the second 'a' resets the count, and 'b' does not match 'a', so nothing is replaced.
  for (char c : text) {
    result += c;
    for (size_t k = 0; k < n; ++k) {
      const std::string& pattern = oldPatterns[k];
      if (pattern.empty()) continue;
      // A failed partial match does not retry the current character as a first character.
      if (c != pattern[matched[k]]) {
        matched[k] = 0;
        continue;
      }
      if (++matched[k] < pattern.size()) continue;
      result.resize(result.size() - pattern.size());
      result += newPatterns[k];
      // All counts restart after a replacement, and the break gives the earlier pattern priority
      // when two complete on the same character.
      std::fill(matched.begin(), matched.end(), 0);
      break;
    }
  }
  text = std::move(result);
}

// Example: "3;2;0" from index 1 gives "3" (index 3), then "2" (index 5), then "0" (index 7). Past
// the end it returns empty and still adds 1, so a trailing empty field looks the same as the end.
std::string ReadUntilChar(std::string_view text, int& index, char delimiter) {
  const int length = static_cast<int>(text.size());
  if (index < 1) index = 1;
  if (index > length) {
    ++index;
    return {};
  }
  const size_t p = text.find(delimiter, static_cast<size_t>(index - 1));
  const size_t end = p == std::string_view::npos ? text.size() : p;
  std::string field(text.substr(static_cast<size_t>(index - 1), end - (index - 1)));
  index = static_cast<int>(end) + 2;
  return field;
}

// A line ends at "\r\n", "\r" or "\n", and one break is consumed, so "a\r\nb" gives "a" and then
// "b"; past the end, index is set to length + 1.
std::string ReadTextLine(std::string_view text, int& index) {
  const int length = static_cast<int>(text.size());
  if (index < 1) index = 1;
  if (index > length) {
    index = length + 1;
    return {};
  }
  const size_t start = static_cast<size_t>(index - 1);
  size_t end = text.find_first_of("\r\n", start);
  if (end == std::string_view::npos) end = text.size();
  std::string line(text.substr(start, end - start));
  size_t next = end;
  if (next < text.size()) {
    next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
  }
  index = static_cast<int>(next) + 1;
  return line;
}

char FirstChar(std::string_view text) { return text.empty() ? 0 : text.front(); }

char LastChar(std::string_view text) { return text.empty() ? 0 : text.back(); }

char CharAt(std::string_view text, int position) {
  if (position < 1 || static_cast<size_t>(position) > text.size()) return 0;
  return text[static_cast<size_t>(position - 1)];
}

// The prefix comes first in the argument order.
bool StartsWith(std::string_view prefix, std::string_view text) {
  return text.starts_with(prefix);
}

void TrimLeftChars(std::string& text, std::string_view charSet) {
  size_t i = 0;
  while (i < text.size() && InSet(text[i], charSet)) ++i;
  text.erase(0, i);
}

void TrimRightChars(std::string& text, std::string_view charSet) {
  size_t n = text.size();
  while (n > 0 && InSet(text[n - 1], charSet)) --n;
  text.resize(n);
}

namespace {
// The explicit length keeps the leading NUL; built from the literal alone, the view would stop at
// it and be empty.
constexpr std::string_view kBlanks("\0\t\n\v\r ", 6);
}

void TrimLeftBlanks(std::string& text) { TrimLeftChars(text, kBlanks); }

void TrimRightBlanks(std::string& text) { TrimRightChars(text, kBlanks); }

std::string TrimmedRight(std::string text) {
  TrimRightBlanks(text);
  return text;
}

void TrimBlanks(std::string& text) {
  TrimRightBlanks(text);
  TrimLeftBlanks(text);
}

std::string TrimmedBlanks(std::string text) {
  TrimBlanks(text);
  return text;
}

void RemoveChar(std::string& text, char c) { std::erase(text, c); }

std::string WithoutChar(std::string text, char c) {
  RemoveChar(text, c);
  return text;
}

// Negative counts are treated as 0; counts at or above the length give an empty text.
std::string DropLastChars(std::string_view text, int count) {
  if (count < 0) count = 0;
  if (static_cast<size_t>(count) >= text.size()) return {};
  return std::string(text.substr(0, text.size() - static_cast<size_t>(count)));
}

// The ends are checked separately, so an unmatched quote on either side is removed, and a lone '"'
// becomes empty.
void RemoveQuotes(std::string& text) {
  if (!text.empty() && text.front() == '"') text.erase(0, 1);
  if (!text.empty() && text.back() == '"') text.pop_back();
}

std::string Unquoted(std::string text) {
  RemoveQuotes(text);
  return text;
}

std::string Quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result += '"';
  result += text;
  result += '"';
  return result;
}

std::string SingleLine(std::string text) {
  // The pair is replaced first, so "\r\n" gives one " - " rather than two.
  ReplaceAll(text, "\r\n", " - ");
  ReplaceAll(text, "\r", " - ");
  ReplaceAll(text, "\n", " - ");
  TrimBlanks(text);
  return text;
}

std::string CapitalizeFirst(std::string_view text) {
  if (text.size() < 2) return {};
  std::string result(text);
  if (IsLower(result[0])) result[0] = static_cast<char>(result[0] - 'a' + 'A');
  for (size_t i = 1; i < result.size(); ++i) {
    if (IsUpper(result[i])) result[i] = static_cast<char>(result[i] - 'A' + 'a');
  }
  return result;
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (IsLower(c)) c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (IsUpper(c)) c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string SpaceWords(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 4);
  for (size_t i = 0; i < text.size(); ++i) {
    // A blank goes only between a small letter and a following capital: "FileSize" gives "File
    // Size", while "URLPath" stays together.
    if (i > 0 && IsUpper(text[i]) && IsLower(text[i - 1])) result += ' ';
    result += text[i];
  }
  return result;
}

// Only 1 and -1 are singular; 0 gets "s".
std::string PluralSuffix(int64_t count) { return count == 1 || count == -1 ? "" : "s"; }

std::string WithTrailingBackslash(std::string text) {
  const char delimiter = platform::PathDelimiter();
  // An empty text stays empty rather than becoming a bare delimiter.
  if (!text.empty() && text.back() != delimiter) text += delimiter;
  return text;
}

uint32_t TextHash(std::string_view text) {
  uint32_t hash = 0;
  // Multiplies by 31 and adds each byte, wrapping modulo 2^32: "ab" gives 97 * 31 + 98 = 3105.
  for (unsigned char b : text) hash = hash * 31u + b;
  return hash;
}

TArrayOfString EnumKeyNames(std::span<const char* const> identifiers) {
  TArrayOfString names;
  names.reserve(identifiers.size());
  for (const char* id : identifiers) {
    std::string_view name(id);
    // Drops the first two characters, so "osPlain" gives "Plain"; identifiers of two characters or
    // fewer give an empty name.
    names.emplace_back(name.size() > 2 ? name.substr(2) : std::string_view());
  }
  return names;
}

TArrayOfString EnumDisplayNames(std::span<const char* const> identifiers) {
  TArrayOfString names = EnumKeyNames(identifiers);
  for (std::string& name : names) name = SpaceWords(name);
  return names;
}
