// Helpers for the expression evaluator's tests: evaluate a text with a message list attached and
// compare numbers with a relative tolerance.
#pragma once

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "eval/uInputFormat.h"
#include "eval/uParserMsg.h"

namespace testsupport {

inline constexpr long double kInf = std::numeric_limits<long double>::infinity();

struct EvalResult {
  long double Value = 0;
  std::string Messages;  // the message texts only, joined by " | "
};

// Evaluates with the default separators and unbounded limits unless given.
inline EvalResult Eval(const std::string& text, long double minValue = -kInf,
                       long double defaultValue = 0, long double maxValue = kInf) {
  TParserMessages messages;
  EvalResult result;
  result.Value = TextToValue(text, false, &messages, minValue, defaultValue, maxValue);
  for (int32_t i = 0; i < messages.MessageCount(); ++i) {
    if (i > 0) result.Messages += " | ";
    result.Messages += messages.GetMessage(i).Text;
  }
  return result;
}

// Equal within a few units of the last of 15 digits; infinities must match exactly.
inline ::testing::AssertionResult NearlyEqual(long double actual, long double expected) {
  if (std::isinf(expected) || expected == 0) {
    if (actual == expected) return ::testing::AssertionSuccess();
  } else if (std::fabs(actual - expected) <= 1E-13L * std::fabs(expected)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "actual " << static_cast<double>(actual) << ", expected "
         << static_cast<double>(expected);
}

// One row of an expression table: the value and the messages the text gives.
struct ExpressionCase {
  const char* Text;
  long double Value;
  const char* Messages = "";
};

inline void ExpectExpressions(std::initializer_list<ExpressionCase> cases) {
  for (const ExpressionCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const EvalResult r = Eval(c.Text);
    EXPECT_TRUE(NearlyEqual(r.Value, c.Value));
    EXPECT_EQ(r.Messages, c.Messages);
  }
}

}  // namespace testsupport
