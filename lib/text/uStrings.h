// Small text operations shared by every unit. Texts are byte strings with 1-based positions;
// a position outside the text reads as the character with code 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using TArrayOfString = std::vector<std::string>;

// A named value ("Name=Value").
struct TStringPair {
  std::string Name;
  std::string Value;
};
using TStringPairs = std::vector<TStringPair>;

// Blank characters: code 0, tab, line feed, vertical tab, carriage return, space.
bool IsBlank(char c);

// Searching and replacing.
int FindFrom(std::string_view pattern, std::string_view text, int from);
void ReplaceAll(std::string& text, std::string_view oldPattern, std::string_view newPattern);
std::string Replaced(std::string text, std::string_view oldPattern, std::string_view newPattern);
// One pass over the text; the first pattern in list order that completes at a position wins.
void ReplaceMany(std::string& text, std::span<const std::string> oldPatterns,
                 std::span<const std::string> newPatterns);

// Reading with a 1-based index that the call advances.
std::string ReadUntilChar(std::string_view text, int& index, char delimiter);
std::string ReadTextLine(std::string_view text, int& index);

// Character access; code 0 where there is no character.
char FirstChar(std::string_view text);
char LastChar(std::string_view text);
char CharAt(std::string_view text, int position);

bool StartsWith(std::string_view prefix, std::string_view text);

// Trimming and removing.
void TrimLeftChars(std::string& text, std::string_view charSet);
void TrimRightChars(std::string& text, std::string_view charSet);
void TrimLeftBlanks(std::string& text);
void TrimRightBlanks(std::string& text);
std::string TrimmedRight(std::string text);
void TrimBlanks(std::string& text);
std::string TrimmedBlanks(std::string text);
void RemoveChar(std::string& text, char c);
std::string WithoutChar(std::string text, char c);
std::string DropLastChars(std::string_view text, int count);
void RemoveQuotes(std::string& text);
std::string Unquoted(std::string text);

// Building.
std::string Quoted(std::string_view text);
std::string SingleLine(std::string text);
std::string CapitalizeFirst(std::string_view text);
// ASCII letters only; other bytes unchanged.
std::string UpperCase(std::string text);
std::string LowerCase(std::string text);
std::string SpaceWords(std::string_view text);
std::string PluralSuffix(int64_t count);
std::string WithTrailingBackslash(std::string text);
uint32_t TextHash(std::string_view text);

// Names of enumeration values from their identifiers ("mlFatalError"): the two-letter prefix
// dropped, then words spaced ("Fatal Error") or not ("FatalError").
TArrayOfString EnumDisplayNames(std::span<const char* const> identifiers);
TArrayOfString EnumKeyNames(std::span<const char* const> identifiers);
