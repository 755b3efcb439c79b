// Conversions between the ANSI code page (the charset of the process locale) and UTF-8 or
// UTF-16, for the file layer and the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Takes the ANSI code page from the process locale; part of start-up.
void InitAnsiCodePage();
void ReleaseAnsiCodePage();
// Selects the ANSI code page by charset name (tests use "WINDOWS-1250").
void SetAnsiCodePage(const std::string& charset);
const std::string& AnsiCodePage();

std::string Utf16ToUtf8(const std::u16string& text);
std::string AnsiToUtf8(const std::string& text);
// The empty text when text is not well-formed UTF-8; characters the code page lacks become "?".
std::string Utf8ToAnsi(const std::string& text);
// How a text came through a conversion to the code page.
enum TTextStatus : uint8_t {
  tsExact,      // every character arrived
  tsMalformed,  // not well-formed UTF-8: the result is empty
  tsLossy,      // characters the code page lacks became "?"
  tsUnsupported,  // a charset that is not read as text: the result is empty
};
// Utf8ToAnsi in place, without a copy when the code page is UTF-8.
TTextStatus Utf8ToAnsiInPlace(std::string& text);
// The bytes of UTF-16 text (little endian unless bigEndian) in the code page, in place; a unit
// that is no character (a lone surrogate, an odd last byte) makes the text tsMalformed.
TTextStatus Utf16ToAnsiInPlace(std::string& text, bool bigEndian);
std::u16string AnsiToUtf16(const std::string& text);
// Whether the code page is UTF-8, so that text in UTF-8 needs no conversion.
bool AnsiCodePageIsUtf8();
bool IsAscii(std::string_view text);
// True when every sequence is well formed by the decoder's rules: 2 bytes for a lead byte with
// bit 20 clear, 3 with bit 10 clear, 4 otherwise, followers in 80..BF.
bool IsWellFormedUtf8(const std::string& text);
