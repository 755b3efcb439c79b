// Integers, fixed-point numbers, byte counts, dates and times as text, either in a fixed
// machine-readable form or in the user's regional form (a snapshot taken once at start-up).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"

using platform::TDateTime;

enum TOutputStyle : uint8_t { osPlain, osGrouped, osSystem };

// The user's regional number settings as the osSystem style uses them.
struct TRegionalSnapshot {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  int FirstGroup = 3;   // group size of the integer part
  int SecondGroup = 0;  // group size of the fraction part
  std::string NegativeSign = "-";
  int NegativeForm = 1;
  int LeadingZero = 2;
};

// Radix of every number written (2..36). Set for one call and back to 10 afterwards.
extern uint8_t OutputRadix;

inline constexpr const char* kOutOf64BitRange = "Out of 64-bit range";

std::string IntToText(int64_t value, int decimals, TOutputStyle style);
std::string PictureToText(const std::string& picture, int64_t value);
std::string SizeToText(int64_t bytes, TOutputStyle style);
std::string DateToText(TDateTime value, TOutputStyle style);
std::string TimeToText(TDateTime value, int decimals, TOutputStyle style);
std::string DateTimeToText(TDateTime value, int decimals, TOutputStyle style);

// Internal steps, exposed for their own tests.
std::string DigitsInBase(uint64_t magnitude, unsigned radix);
std::string ApplyNegativeForm(const std::string& text, TOutputStyle style);
void SplitMilliseconds(uint64_t ms, uint32_t& hours, uint32_t& minutes, uint32_t& seconds,
                       uint32_t& milliseconds);
std::string ClockText(int64_t milliseconds, int decimals, TOutputStyle style);

// Builds the snapshot from the regional texts of the platform; defaults where a text is missing.
TRegionalSnapshot SnapshotFromTexts(bool queried, const std::string& decimalSeparator,
                                    const std::string& thousandSeparator,
                                    const std::string& grouping, const std::string& negativeSign,
                                    const std::string& negativeForm,
                                    const std::string& leadingZero);
void LoadRegionalSnapshot();
const TRegionalSnapshot& RegionalSnapshot();
// Replaces the snapshot (tests, and callers that must format for a given region).
void SetRegionalSnapshot(const TRegionalSnapshot& snapshot);
void ReleaseRegionalSnapshot();
