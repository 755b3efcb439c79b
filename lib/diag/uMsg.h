// Messages to the person at the console. Every shown message is also logged at its level;
// "%1", "%2" placeholders are filled with their arguments in apostrophes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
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
// of input counts as Ignore. Only a person may be asked (TQuestionPolicy): otherwise, and when
// Ctrl+C ends the wait, the answer is Ignore with a warning, so no run waits for nobody.
bool IOErrorRetry(const std::string& fileName, uint32_t code);

// Who answers the Retry/Ignore question. CanAnswer is called at each question, so it sees the
// run's options as they are then; without it only a person at a terminal on standard input
// answers. Unanswered is called for each question answered Ignore without a person's answer.
struct TQuestionPolicy {
  std::function<bool()> CanAnswer;
  std::function<void()> Unanswered;
};

// Installs a question policy while the object lives, then the one before. Installed before
// other threads ask, removed after.
class TScopedQuestionPolicy {
 public:
  explicit TScopedQuestionPolicy(TQuestionPolicy policy);
  ~TScopedQuestionPolicy();
  TScopedQuestionPolicy(const TScopedQuestionPolicy&) = delete;
  TScopedQuestionPolicy& operator=(const TScopedQuestionPolicy&) = delete;

 private:
  TQuestionPolicy previous_;
};
