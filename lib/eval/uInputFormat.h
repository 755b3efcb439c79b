// Numbers typed by a user: the text is evaluated as an expression and bounded. Without a message
// list of the caller's, any message (a syntax error or a value out of bounds) raises
// EConvertError with the list's text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "eval/uParserMsg.h"

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// useLocale: the user's regional decimal and thousands separators instead of "." and ",".
// With messages given, nothing is raised: the clamped or default value is returned.
long double TextToValue(const std::string& text, bool useLocale, TParserMessages* messages,
                        long double minValue, long double defaultValue, long double maxValue);
// The value scaled by denominator (not 0), rounded to the nearest integer, halves to even.
int32_t TextToIntValue(const std::string& text, bool useLocale, int32_t minValue,
                       int32_t defaultValue, int32_t maxValue, int32_t denominator,
                       TParserMessages* messages);

// The one-byte separator the tokenizer uses for a regional separator text: a no-break space in
// any form becomes the byte 0xA0 (which also accepts a space); a text that is not one byte
// gives the fallback.
char SeparatorByte(const std::string& text, char fallback);
