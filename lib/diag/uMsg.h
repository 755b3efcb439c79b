// Messages to the person at the console. Every shown message is also logged at its level;
// "%1", "%2" placeholders are filled with their arguments in apostrophes.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "diag/uTypes.h"

std::string ReplaceParam(const std::string& text, const TArrayOfString& args);
void ReportMessage(TMessageLevel level, const std::string& text, const TArrayOfString& args);
// Shows a message on the console only, for a message that is logged elsewhere.
void ShowOnConsole(TMessageLevel level, const std::string& text);
void Information(const std::string& text);
void Warning(const std::string& text, const TArrayOfString& args = {});
// Logged at Fatal Error; nothing on the console.
void ReportException(const std::exception& e);
void ReportException(const std::string& message);
// "Error: " + text on the console; asks nothing.
void ReportError(const std::string& text);
std::string ErrorCodeToText(uint32_t code);
void ReportIOError(const std::string& fileName, uint32_t code);
// Reports like ReportIOError, then asks "Press [R]etry or [I]gnore."; true for Retry. The end
// of input counts as Ignore, so a run without a console never waits.
bool IOErrorRetry(const std::string& fileName, uint32_t code);
