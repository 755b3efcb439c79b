/*
 * Formats messages, logs them to the main log and shows them on the console, and asks the
 * Retry/Ignore question after an I/O error. ReplaceParam fills the placeholders before
 * ReportMessage logs and shows the result. ReportError and ReportIOError write their own console
 * prefixes, and ReportException only logs. IOErrorRetry reports the error, then consults the
 * question policy, a function-local static that TScopedQuestionPolicy swaps in and restores, to
 * decide whether to ask a person or to take Ignore with a counted warning.
 */
#include "diag/uMsg.h"

#include <cctype>
#include <utility>

#include "diag/uLog.h"
#include "platform/Console.h"
#include "platform/Error.h"

namespace {

// The explicit length 6 keeps the leading NUL in the set; a plain literal would stop at that
// character and leave the set empty.
constexpr std::string_view kTrimSet("\0\t\n\v\r ", 6);

std::string Trimmed(std::string text) {
  TrimRightChars(text, kTrimSet);
  TrimLeftChars(text, kTrimSet);
  return text;
}

// Function-local: no object is built before main.
TQuestionPolicy& CurrentQuestionPolicy() {
  static TQuestionPolicy policy;
  return policy;
}

// The answer to a question no person answered, with a warning the run counts.
bool IgnoreUnanswered(const std::string& why) {
  Warning(why);
  const TQuestionPolicy& policy = CurrentQuestionPolicy();
  if (policy.Unanswered) policy.Unanswered();
  return false;
}

}  // namespace

std::string ReplaceParam(const std::string& text, const TArrayOfString& args) {
  std::string result = text;
  for (size_t i = 0; i < args.size(); ++i) {
    // Each argument replaces every %n, with n counting from 1, wrapped in apostrophes: "careful
    // %1" with {"x"} gives "careful 'x'".
    ReplaceAll(result, "%" + std::to_string(i + 1), "'" + args[i] + "'");
  }
  return result;
}

void ReportMessage(TMessageLevel level, const std::string& text, const TArrayOfString& args) {
  const std::string message = ReplaceParam(text, args);
  MainLogAdd(message, level);
  ShowOnConsole(level, message);
}

void ShowOnConsole(TMessageLevel level, const std::string& text) {
  platform::WriteConsoleLine(std::string(MessageLevelCaptions[level]) + ": " + text);
}

void Information(const std::string& text) {
  ReportMessage(mlInformation, text, {});
}

void Warning(const std::string& text, const TArrayOfString& args) {
  ReportMessage(mlWarning, text, args);
}

void ReportException(const std::exception& e) {
  ReportException(std::string(e.what()));
}

void ReportException(const std::string& message) {
  MainLogAdd(message, mlFatalError);
}

void ReportError(const std::string& text) {
  MainLogAdd(text, mlError);
  platform::WriteConsoleLine("Error: " + text);
}

std::string ErrorCodeToText(uint32_t code) {
  // Trimmed removes the line breaks and blanks around the system's text, so the result fits on one
  // log line.
  return "Error Code " + std::to_string(code) + " - " + Trimmed(platform::SystemErrorText(code));
}

void ReportIOError(const std::string& fileName, uint32_t code) {
  const std::string message = ErrorCodeToText(code) + ": " + fileName;
  MainLogAdd(message, mlError);
  platform::WriteConsoleLine("I/O Error: " + SingleLine(message));
}

bool IOErrorRetry(const std::string& fileName, uint32_t code) {
  ReportIOError(fileName, code);
  platform::ForgetConsoleInterrupts();
  const TQuestionPolicy& policy = CurrentQuestionPolicy();
  // CanAnswer is read at every question; without one, only a terminal on standard input counts as
  // a person.
  const bool canAnswer = policy.CanAnswer ? policy.CanAnswer() : platform::InputIsTerminal();
  if (!canAnswer) {
    return IgnoreUnanswered("Nobody at the console can answer Retry or Ignore: Ignore.");
  }
  platform::WriteConsoleLine("Press [R]etry or [I]gnore.");
  std::string answer;
  if (platform::ReadConsoleLine(answer) == platform::ConsoleRead::Interrupted) {
    return IgnoreUnanswered("Ctrl+C ends the question: Ignore.");
  }
  // Only an answer that starts with r or R means Retry; an empty line or anything else means
  // Ignore.
  return !answer.empty() && std::toupper(static_cast<unsigned char>(answer[0])) == 'R';
}

TScopedQuestionPolicy::TScopedQuestionPolicy(TQuestionPolicy policy)
    : previous_(std::exchange(CurrentQuestionPolicy(), std::move(policy))) {}

TScopedQuestionPolicy::~TScopedQuestionPolicy() {
  CurrentQuestionPolicy() = std::move(previous_);
}
