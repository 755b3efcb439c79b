#include "text/uEscape.h"

namespace {

// The letter that follows the backslash, or 0 when the byte is copied unchanged.
char EscapeLetter(unsigned char b) {
  switch (b) {
    case 7: return 'a';
    case 8: return 'b';
    case 9: return 't';
    case 10: return 'n';
    case 11: return 'v';
    case 12: return 'f';
    case 13: return 'r';
    case 27: return 'e';
    case 92: return '\\';
    default: return 0;
  }
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    const char letter = EscapeLetter(static_cast<unsigned char>(c));
    if (letter == 0) {
      result += c;
    } else {
      result += '\\';
      result += letter;
    }
  }
  return result;
}
