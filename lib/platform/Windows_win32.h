// For the Windows sources of this folder: windows.h without its min/max macros, and the
// conversions of the program's texts (in the program's code page) to and from the wide texts
// of the W functions.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace platform {

// The code page of the program's texts (SetProgramCharset; GetACP() until then).
UINT ProgramCodePage();
// Program text to wide text and back. Characters the code page lacks become "?" on the way
// back; WideToProgramExact tells when that happened.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);
bool WideToProgramExact(std::wstring_view text, std::string& result);
// The full path of the running program's file as the system names it; empty when it cannot.
std::wstring RunningModuleFile();

// Calendar fields as the system's time record; false outside the years it takes (1601 to 30827).
inline bool ToSystemTime(const CalendarFields& f, SYSTEMTIME& t) {
  if (f.Year < 1601 || f.Year > 30827) return false;
  t = SYSTEMTIME{};
  t.wYear = static_cast<WORD>(f.Year);
  t.wMonth = static_cast<WORD>(f.Month);
  t.wDay = static_cast<WORD>(f.Day);
  t.wHour = static_cast<WORD>(f.Hour);
  t.wMinute = static_cast<WORD>(f.Minute);
  t.wSecond = static_cast<WORD>(f.Second);
  t.wMilliseconds = static_cast<WORD>(f.Millisecond);
  return true;
}

// The code of the last failed call, for the error out-parameters.
inline bool FailWith(uint32_t& error) {
  error = static_cast<uint32_t>(GetLastError());
  return false;
}

}  // namespace platform
