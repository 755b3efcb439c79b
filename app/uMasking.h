// What a script line may show: the masking of passwords in logged lines and warnings, and the
// command words that begin a line. (S6: no secret is shown.)
#pragma once

#include <cstddef>
#include <string>

// Stands for a password in every logged line.
inline constexpr const char* kPasswordMask = "*****";

// A script line as it may be logged: a Password argument and every FTP password masked,
// whatever separates them from the rest.
std::string MaskedScriptLine(const std::string& line);
// An unknown command word as a warning shows it: up to its first character that is not a
// letter, followed by "..." (an ellipsis) when it was cut, so no argument rides along.
std::string ShownCommandWord(const std::string& upperCaseWord);

// Whether the text, after leading blanks and tabs, begins with word (upper case) in any case;
// wordEnd receives the position after it.
bool BeginsWithWord(const std::string& text, const std::string& word, size_t* wordEnd = nullptr);
bool BeginsWithPasswordWord(const std::string& text, size_t* wordEnd = nullptr);
// Include, Exclude or Listexclude.
bool BeginsWithSelectionWord(const std::string& text);
