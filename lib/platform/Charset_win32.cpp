/*
 * Converts text between charsets by mapping each charset name to a Windows code page and going
 * through a UTF-16 wide string: Decode turns source bytes into wide characters and Encode turns
 * them into target bytes. UTF-16LE and UTF-32LE are converted by hand, and every other code page
 * goes through the system's conversion functions. One atomic program code page is shared by Wide,
 * Narrow and WideToProgramExact. SetProgramCharset sets it, and until then it follows the ANSI
 * code page.
 */
#include <algorithm>
#include <atomic>
#include <cctype>

#include "platform/Charset.h"
#include "platform/Windows_win32.h"

namespace platform {
namespace {

// Windows' own numbers for the two Unicode forms that the conversion functions do not take.
constexpr UINT kUtf16LE = 1200;
constexpr UINT kUtf32LE = 12000;
constexpr char16_t kReplacementCharacter = 0xFFFD;

// 0 until set: GetACP().
std::atomic<UINT> programCodePage{0};

// "UTF-8", "CP1250", "WINDOWS-1250", "ISO-8859-2", "UTF-16LE", ... as a code page; 0 if unknown.
UINT CodePageOf(std::string name) {
  // The name is taken by value, so upper-casing the copy lets "utf-8" and "Cp1250" match without
  // touching the caller's string.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "UTF-8" || name == "UTF8") return CP_UTF8;
  if (name == "UTF-16LE") return kUtf16LE;
  if (name == "UTF-32LE") return kUtf32LE;
  if (name == "ASCII" || name == "US-ASCII" || name == "ANSI_X3.4-1968") return 20127;
  // Reads the rest of the name after a prefix as a decimal number; an empty rest or any non-digit
  // gives 0, so "CP1250" gives 1250 but "CP" and "CP12a" give 0.
  auto number = [&](size_t from) -> UINT {
    if (from >= name.size()) return 0;
    UINT value = 0;
    for (size_t i = from; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
      value = value * 10 + static_cast<UINT>(name[i] - '0');
    }
    return value;
  };
  if (name.starts_with("ISO-8859-")) {
    const UINT part = number(9);
    // "ISO-8859-2" gives 28590 + 2 = 28592; a missing or non-numeric part gives 0, meaning
    // unknown.
    return part != 0 ? 28590 + part : 0;
  }
  if (name.starts_with("WINDOWS-")) return number(8);
  if (name.starts_with("CP")) return number(2);
  return 0;
}

void AppendUtf16(std::wstring& out, char32_t c) {
  // Values past the Unicode range and lone surrogate values cannot be written as UTF-16, so they
  // become U+FFFD.
  if (c >= 0x110000 || (c >= 0xD800 && c < 0xE000)) c = kReplacementCharacter;
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    // Example: U+1F600 becomes 0xF600, then the high unit 0xD800 + 0x3D = 0xD83D and the low unit
    // 0xDC00 + 0x200 = 0xDE00.
    c -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
  }
}

std::wstring Decode(UINT codePage, std::string_view text) {
  std::wstring wide;
  if (codePage == kUtf16LE) {
    // Each pair of bytes is low byte first; an odd trailing byte adds one U+FFFD.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
      wide += static_cast<wchar_t>(static_cast<unsigned char>(text[i]) |
                                   (static_cast<unsigned char>(text[i + 1]) << 8));
    }
    if (text.size() % 2 != 0) wide += static_cast<wchar_t>(kReplacementCharacter);
    return wide;
  }
  if (codePage == kUtf32LE) {
    for (size_t i = 0; i + 3 < text.size(); i += 4) {
      char32_t c = 0;
      // Assembles little-endian, highest byte first, so the bytes 00 F6 01 00 give 0x0001F600.
      for (int k = 3; k >= 0; --k) c = (c << 8) | static_cast<unsigned char>(text[i + k]);
      AppendUtf16(wide, c);
    }
    if (text.size() % 4 != 0) wide += static_cast<wchar_t>(kReplacementCharacter);
    return wide;
  }
  if (text.empty()) return wide;
  const int size = static_cast<int>(text.size());
  // The first call only measures and the second fills; a call that fails returns 0 and leaves the
  // result empty.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  wide.resize(static_cast<size_t>(n));
  if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), n);
  return wide;
}

// Characters the code page lacks become replacement; lossy tells whether any did.
std::string Encode(UINT codePage, std::wstring_view wide, std::string_view replacement,
                   bool* lossy) {
  std::string out;
  if (lossy != nullptr) *lossy = false;
  if (codePage == kUtf16LE) {
    for (wchar_t c : wide) {
      // Each wide unit is written as two bytes, low first; this path never sets lossy.
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>((c >> 8) & 0xFF);
    }
    return out;
  }
  if (codePage == kUtf32LE) {
    for (size_t i = 0; i < wide.size(); ++i) {
      char32_t c = wide[i];
      // A high surrogate followed by a low one is joined into one code point, and ++i consumes the
      // low unit.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
          wide[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
      }
      for (int k = 0; k < 4; ++k) out += static_cast<char>((c >> (8 * k)) & 0xFF);
    }
    return out;
  }
  if (wide.empty()) return out;
  const int size = static_cast<int>(wide.size());
  // These two code pages take no default character or used-default flag, so this path cannot
  // report loss.
  if (codePage == CP_UTF8 || codePage == CP_UTF7) {
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<size_t>(n));
    if (n > 0) WideCharToMultiByte(codePage, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
    return out;
  }
  // No "best fit": a character the code page lacks must not turn into a similar-looking one.
  const std::string fallback(replacement.size() == 1 ? replacement : std::string_view("?"));
  BOOL usedDefault = FALSE;
  // The default character must be one byte: a longer replacement is swapped for "?". usedDefault
  // turns true when any character took it.
  const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                    fallback.c_str(), &usedDefault);
  out.resize(static_cast<size_t>(n));
  if (n > 0) {
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n,
                        fallback.c_str(), &usedDefault);
  }
  if (lossy != nullptr) *lossy = usedDefault != FALSE;
  return out;
}

bool Supported(UINT codePage) {
  // The two hand-converted forms are always supported; the others depend on IsValidCodePage.
  return codePage == kUtf16LE || codePage == kUtf32LE || IsValidCodePage(codePage) != FALSE;
}

}  // namespace

std::string LocaleCharset() {
  // The result has the "CP<number>" form that CodePageOf reads back.
  return "CP" + std::to_string(GetACP());
}

void SetProgramCharset(const std::string& charset) {
  const UINT codePage = CodePageOf(charset);
  // Unknown names and the two hand-converted forms are ignored, leaving the previous program code
  // page in place.
  if (codePage != 0 && codePage != kUtf16LE && codePage != kUtf32LE) {
    programCodePage.store(codePage);
  }
}

UINT ProgramCodePage() {
  const UINT codePage = programCodePage.load();
  // 0 means never set, so the current ANSI code page is followed.
  return codePage != 0 ? codePage : GetACP();
}

std::wstring Wide(std::string_view text) {
  return Decode(ProgramCodePage(), text);
}

std::string Narrow(std::wstring_view text) {
  // Characters the program code page lacks become "?" with no sign; WideToProgramExact reports
  // them.
  return Encode(ProgramCodePage(), text, "?", nullptr);
}

bool WideToProgramExact(std::wstring_view text, std::string& result) {
  bool lossy = false;
  result = Encode(ProgramCodePage(), text, "?", &lossy);
  // False when any character took the "?" fallback; result still holds the lossy text.
  return !lossy;
}

bool ConvertCharset(const std::string& from, const std::string& to, std::string_view text,
                    std::string& result, std::string_view replacement, size_t* replaced) {
  result.clear();
  if (replaced != nullptr) *replaced = 0;
  const UINT source = CodePageOf(from);
  const UINT target = CodePageOf(to);
  // Both names must map to a nonzero code page that is supported.
  if (source == 0 || target == 0 || !Supported(source) || !Supported(target)) return false;
  const std::wstring wide = Decode(source, text);
  bool lossy = false;
  result = Encode(target, wide, replacement, &lossy);
  // A unit that was not valid in the source decodes as the replacement character.
  if (replaced != nullptr) {
    *replaced = static_cast<size_t>(std::count(wide.begin(), wide.end(), kReplacementCharacter));
    if (lossy && *replaced == 0) *replaced = 1;
  }
  return true;
}

}  // namespace platform
