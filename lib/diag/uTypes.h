// Message levels and the small records many units share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "text/uStrings.h"

// Severity of every message, lowest first.
enum TMessageLevel : uint8_t {
  mlConfirmation,
  mlDebug,
  mlInformation,
  mlWarning,
  mlError,
  mlFatalError,
  mlNone,
};
inline constexpr int kMessageLevelCount = 7;

inline constexpr const char* kMessageLevelIdentifiers[kMessageLevelCount] = {
    "mlConfirmation", "mlDebug", "mlInformation", "mlWarning",
    "mlError",        "mlFatalError", "mlNone"};

// Level names for the log and the Log parameter ("Fatal Error"), built from the identifiers at
// start-up; empty texts before that.
extern std::array<const char*, kMessageLevelCount> MessageLevelNames;
// Prefixes of console messages.
inline constexpr const char* MessageLevelCaptions[kMessageLevelCount] = {
    "Confirm", "Debug", "Information", "Warning", "Error", "Fatal Error", ""};

// The letter of a level in the log: the first character of its name.
char MessageLevelLetter(TMessageLevel level);

void InitMessageLevelNames();
void ReleaseMessageLevelNames();
