#include "files/uCharset.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/Charset.h"

namespace {

// The code page's name, and whether it is UTF-8, so the usual case converts nothing.
std::string* ansiCodePage = nullptr;
bool ansiIsUtf8 = true;

bool NameIsUtf8(std::string name) {
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return name == "UTF-8" || name == "UTF8";
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((c >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes by the lenient rules of IsWellFormedUtf8; false on a malformed sequence.
bool DecodeUtf8(const std::string& text, std::u32string* out) {
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (out != nullptr) out->push_back(lead);
      ++i;
      continue;
    }
    // Strictly: a continuation byte or 0xF8 and above never lead, and overlong forms, surrogates
    // and code points past U+10FFFF are no UTF-8. Text in a code page (Windows-1252's quotes
    // 0x94 0x92) must not pass for it when a file's charset is guessed.
    if (lead < 0xC2 || lead > 0xF4) return false;
    const size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > n) return false;
    char32_t c = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (b < 0x80 || b > 0xBF) return false;
      c = (c << 6) | (b & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (out != nullptr) out->push_back(c);
    i += length;
  }
  return true;
}

std::string CodePointsToAnsi(const std::u32string& points, size_t* replaced = nullptr) {
  std::string result;
  if (replaced != nullptr) *replaced = 0;
  if (ansiIsUtf8) {
    for (char32_t c : points) AppendUtf8(result, c);
    return result;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(points.data()),
                               points.size() * sizeof(char32_t));
  platform::ConvertCharset("UTF-32LE", AnsiCodePage(), bytes, result, "?", replaced);
  return result;
}

}  // namespace

void InitAnsiCodePage() {
  SetAnsiCodePage(platform::LocaleCharset());
}

void SetAnsiCodePage(const std::string& charset) {
  if (ansiCodePage == nullptr) ansiCodePage = new std::string;
  *ansiCodePage = charset;
  ansiIsUtf8 = NameIsUtf8(charset);
  platform::SetProgramCharset(charset);
}

const std::string& AnsiCodePage() {
  if (ansiCodePage == nullptr) SetAnsiCodePage("UTF-8");
  return *ansiCodePage;
}

void ReleaseAnsiCodePage() {
  delete ansiCodePage;
  ansiCodePage = nullptr;
  ansiIsUtf8 = true;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string result;
  result.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A surrogate pair is one character outside the basic plane.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(result, c);
  }
  return result;
}

std::string AnsiToUtf8(const std::string& text) {
  if (text.empty() || ansiIsUtf8) return text;
  std::string result;
  platform::ConvertCharset(AnsiCodePage(), "UTF-8", text, result, "\xEF\xBF\xBD");
  return result;
}

std::string Utf8ToAnsi(const std::string& text) {
  if (ansiIsUtf8) return IsWellFormedUtf8(text) ? text : std::string();
  std::u32string points;
  if (!DecodeUtf8(text, &points)) return {};
  return CodePointsToAnsi(points);
}

std::u16string AnsiToUtf16(const std::string& text) {
  std::string bytes;
  if (!platform::ConvertCharset(AnsiCodePage(), "UTF-16LE", text, bytes, "\xFD\xFF")) return {};
  std::u16string result(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < result.size(); ++i) {
    result[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return result;
}

bool AnsiCodePageIsUtf8() {
  return ansiIsUtf8;
}

bool IsAscii(std::string_view text) {
  // Eight bytes at a time: plain ASCII is by far the usual line.
  const size_t n = text.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080ULL) != 0) return false;
  }
  for (; i < n; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

bool IsWellFormedUtf8(const std::string& text) {
  // Plain ASCII needs no decoding.
  return IsAscii(text) || DecodeUtf8(text, nullptr);
}

namespace {

// Whole units, and every surrogate in a pair: some converters (Windows') put U+FFFD for a broken
// one without a word, which would turn a password into another.
bool IsWellFormedUtf16LE(const std::string& text) {
  if (text.size() % 2 != 0) return false;
  bool wantLow = false;
  for (size_t i = 0; i < text.size(); i += 2) {
    const unsigned top = static_cast<unsigned char>(text[i + 1]);
    const bool high = top >= 0xD8 && top <= 0xDB;
    const bool low = top >= 0xDC && top <= 0xDF;
    if (wantLow != low) return false;
    wantLow = high;
  }
  return !wantLow;
}

}  // namespace

TTextStatus Utf16ToAnsiInPlace(std::string& text, bool bigEndian) {
  // Every system's converter knows UTF-16 LE (Windows has no name for BE): big-endian units
  // are turned around first.
  if (bigEndian) {
    for (size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
  }
  if (!IsWellFormedUtf16LE(text)) {
    text.clear();
    return tsMalformed;
  }
  std::string utf8;
  size_t replaced = 0;
  if (!platform::ConvertCharset("UTF-16LE", "UTF-8", text, utf8, "?", &replaced) || replaced > 0) {
    text.clear();
    return tsMalformed;
  }
  text = std::move(utf8);
  return Utf8ToAnsiInPlace(text);
}

TTextStatus Utf8ToAnsiInPlace(std::string& text) {
  if (ansiIsUtf8) {
    if (IsWellFormedUtf8(text)) return tsExact;
    text.clear();
    return tsMalformed;
  }
  std::u32string points;
  if (!DecodeUtf8(text, &points)) {
    text.clear();
    return tsMalformed;
  }
  size_t replaced = 0;
  text = CodePointsToAnsi(points, &replaced);
  return replaced == 0 ? tsExact : tsLossy;
}
