// Fuzz target: any text through the numeric input, with the default separators and an own
// message list, and through the parser with locale-like separators and a caller's list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "eval/uDParser.h"
#include "eval/uInputFormat.h"
#include "eval/uNamespace.h"
#include "system/uStartup.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  (void)argc;
  StartUpUnits((*argv)[0]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    (void)TextToValue(text, false, nullptr, -1E9L, 0, 1E9L);
  } catch (const EConvertError&) {
  } catch (const EMathError&) {
  }
  TParserMessages messages;
  try {
    TDParser parser(text);
    parser.Messages = &messages;
    parser.DecimalSeparator = ',';
    parser.ThousandSeparator = '\xA0';
    (void)parser.Compute(0, 3, 9);
  } catch (const EMathError&) {
  }
  (void)messages.ToText();
  return 0;
}
