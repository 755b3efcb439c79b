/*
 * Finds command words at the start of script lines and masks what follows a Password word; URL
 * passwords are masked first, so both kinds end up hidden.
 */
#include "uMasking.h"

#include "files/uCharset.h"
#include "net/uURL.h"
#include "text/uStrings.h"

namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Ellipsis() {
  return Utf8ToAnsi("\xE2\x80\xA6");
}

}  // namespace

bool BeginsWithWord(const std::string& text, const std::string& word, size_t* wordEnd) {
  const size_t start = text.find_first_not_of(" \t");
  // No check follows the word, so "Passwords3cret" counts as beginning with PASSWORD; a text
  // shorter than the word fails the compare.
  if (start == std::string::npos || UpperCase(text.substr(start, word.size())) != word) {
    return false;
  }
  if (wordEnd != nullptr) *wordEnd = start + word.size();
  return true;
}

bool BeginsWithPasswordWord(const std::string& text, size_t* wordEnd) {
  return BeginsWithWord(text, "PASSWORD", wordEnd);
}

bool BeginsWithSelectionWord(const std::string& text) {
  return BeginsWithWord(text, "INCLUDE") || BeginsWithWord(text, "EXCLUDE") ||
         BeginsWithWord(text, "LISTEXCLUDE");
}

std::string MaskedScriptLine(const std::string& line) {
  const std::string masked = MaskURLPasswords(line, kPasswordMask);
  size_t rest = 0;
  if (!BeginsWithPasswordWord(masked, &rest)) return masked;
  // Example: "Password=s3cret" gives rest 8, the '=' moves it to 9, and the result is "Password="
  // plus the mask; "Password " ends at 9 and is kept as it is.
  if (rest < masked.size() &&
      (masked[rest] == ' ' || masked[rest] == '\t' || masked[rest] == '=')) {
    ++rest;
  }
  if (rest >= masked.size()) return masked;
  return masked.substr(0, rest) + kPasswordMask;
}

// Example: "PASSWORDSECRET" has 14 letters, is cut to 8, and shows as "PASSWORD" plus the
// ellipsis.
std::string ShownCommandWord(const std::string& upperCaseWord) {
  size_t letters = 0;
  while (letters < upperCaseWord.size() && IsLetter(upperCaseWord[letters])) ++letters;
  // A password written against its command word ("Passwordsecret") is no word to show.
  if (letters > 8 && BeginsWithPasswordWord(upperCaseWord)) letters = 8;
  if (letters == upperCaseWord.size()) return upperCaseWord;
  return upperCaseWord.substr(0, letters) + Ellipsis();
}
