/*
 * Turns user text into a bounded number by running the expression parser, optionally with the
 * regional separators. TextToValue creates its own message list when the caller gives none and
 * raises that list's text as EConvertError. TextToIntValue divides the bounds by a denominator and
 * multiplies the result back up.
 */
#include "eval/uInputFormat.h"

#include <memory>

#include "eval/uDParser.h"
#include "text/uMath.h"
#include "text/uOutputFormat.h"

char SeparatorByte(const std::string& text, char fallback) {
  if (text.size() == 1) return text[0];
  // U+00A0 and U+202F (narrow no-break space) in UTF-8.
  if (text == "\xC2\xA0" || text == "\xE2\x80\xAF") return '\xA0';
  return fallback;
}

long double TextToValue(const std::string& text, bool useLocale, TParserMessages* messages,
                        long double minValue, long double defaultValue, long double maxValue) {
  // Holds the fallback list for as long as the parser writes to it; messages then points into it.
  std::unique_ptr<TParserMessages> ownMessages;
  if (messages == nullptr) {
    ownMessages = std::make_unique<TParserMessages>();
    messages = ownMessages.get();
  }
  TDParser parser(text);
  parser.Messages = messages;
  if (useLocale) {
    const TRegionalSnapshot& region = RegionalSnapshot();
    parser.DecimalSeparator = SeparatorByte(region.DecimalSeparator, '.');
    parser.ThousandSeparator = SeparatorByte(region.ThousandSeparator, ',');
  }
  const long double value = parser.Compute(minValue, defaultValue, maxValue);
  if (ownMessages == nullptr) return value;
  // Left-over text is not an error for the own list: detach it before the parser goes.
  parser.Messages = nullptr;
  if (ownMessages->MessageCount() > 0) throw EConvertError(ownMessages->ToText());
  return value;
}

int32_t TextToIntValue(const std::string& text, bool useLocale, int32_t minValue,
                       int32_t defaultValue, int32_t maxValue, int32_t denominator,
                       TParserMessages* messages) {
  // Dividing the bounds by zero would make them infinite or NaN, so a zero denominator is refused
  // before any parsing.
  if (denominator == 0) throw std::invalid_argument("TextToIntValue: denominator 0");
  const auto d = static_cast<long double>(denominator);
  // Example: bounds 0..100 in tenths become 0..10. The text "1.55" gives 1.55, times 10 is 15.5,
  // and RoundToInt turns that into 16.
  const long double value = TextToValue(text, useLocale, messages, minValue / d,
                                        defaultValue / d, maxValue / d);
  return RoundToInt(value * d);
}
