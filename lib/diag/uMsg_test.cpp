#include "diag/uMsg.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "platform/Console.h"

namespace {

using testsupport::CountOf;
using testsupport::ScopedStdin;

TEST(ReplaceParam, Cases) {
  struct Case {
    std::string text;
    TArrayOfString args;
    std::string expected;
  };
  const Case cases[] = {
      {"%1 exit code is %2!", {"C:\\a.7z", "2"}, "'C:\\a.7z' exit code is '2'!"},
      {"%1 and %2", {"x"}, "'x' and %2"},
      {"%1%1", {"a"}, "'a''a'"},
      {"no placeholder", {"a"}, "no placeholder"},
      {"%1", {}, "%1"},
      // The pass for %1 reaches %10 first.
      {"%10", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "'a'0"},
      // An argument holding %2 is replaced again by the later pass.
      {"%1", {"%2", "y"}, "''y''"},
      // An argument holding %1 is not scanned again by its own pass.
      {"%1 %1", {"%1"}, "'%1' '%1'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceParam(c.text, c.args), c.expected) << c.text;
}

TEST(ConsoleMessages, CaptionsAndForms) {
  testing::internal::CaptureStdout();
  Warning("Command line file %1 not found.", {"C:\\x.txt"});
  ReportMessage(mlNone, "plain", {});
  ReportError("first\nsecond");
  ReportIOError("/x/y", 2);
  ReportException(std::string("only logged"));
  const std::string out = testing::internal::GetCapturedStdout();
  // The system's own text for code 2 (ENOENT, ERROR_FILE_NOT_FOUND; Windows' text depends on
  // its language), its final line end removed.
  const std::string missing =
      testsupport::OnWindows() ? ErrorCodeToText(2).substr(15) : "No such file or directory";
  EXPECT_TRUE(!missing.empty() && missing.back() != '\n') << missing;
  EXPECT_EQ(out,
            "Warning: Command line file 'C:\\x.txt' not found.\n"
            ": plain\n"
            "Error: first\nsecond\n"
            "I/O Error: Error Code 2 - " +
                missing + ": /x/y\n");
}

TEST(ConsoleMessages, ErrorCodeWithoutText) {
  EXPECT_EQ(ErrorCodeToText(0).rfind("Error Code 0 - ", 0), 0u);
}

TEST(IOErrorRetry, AnswersFromStandardInput) {
  struct Case {
    std::string input;
    bool retry;
  };
  const Case cases[] = {
      {"R\n", true},   {"r\n", true},   {"Retry\n", true}, {"rx\n", true},
      {"R\r\n", true}, {"I\n", false},  {"x\n", false},    {"\n", false},
      {"", false},     {" r\n", false}, {"retry", true},
  };
  for (const Case& c : cases) {
    ScopedStdin answers(c.input);
    testing::internal::CaptureStdout();
    const bool retry = IOErrorRetry("/some/file", 13);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(retry, c.retry) << "answer '" << c.input << "'";
    EXPECT_NE(out.find("I/O Error: Error Code 13 - "), std::string::npos);
    EXPECT_NE(out.find(": /some/file\nPress [R]etry or [I]gnore.\n"), std::string::npos);
  }
}

TEST(IOErrorRetry, ReadsOneLinePerQuestion) {
  ScopedStdin answers("r\ni\nR\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(IOErrorRetry("a", 5));
  EXPECT_FALSE(IOErrorRetry("a", 5));
  EXPECT_TRUE(IOErrorRetry("a", 5));
  EXPECT_FALSE(IOErrorRetry("a", 5));  // end of input: Ignore, no waiting
  testing::internal::GetCapturedStdout();
}

// Only a person is asked. Nobody to answer: the question is not put, Ignore at once, a warning
// says why and the policy counts it; the answer on standard input stays unread. Without a
// policy's word, a file on standard input is nobody.
TEST(IOErrorRetry, OnlyAPersonIsAsked) {
  struct Case {
    std::string what;
    std::function<bool()> canAnswer;
    std::string input;
    bool retry;
    bool asked;
  };
  const Case cases[] = {
      {"a person answers Retry", [] { return true; }, "R\n", true, true},
      {"a person answers Ignore", [] { return true; }, "I\n", false, true},
      {"a person ends the input", [] { return true; }, "", false, true},
      {"nobody can answer", [] { return false; }, "R\n", false, false},
      {"a file is no terminal", nullptr, "R\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedStdin answers(c.input);
    int unanswered = 0;
    const TScopedQuestionPolicy policy({c.canAnswer, [&unanswered] { ++unanswered; }});
    testing::internal::CaptureStdout();
    const bool retry = IOErrorRetry("/some/file", 13);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(retry, c.retry);
    EXPECT_EQ(CountOf(out, "I/O Error: Error Code 13 - "), 1) << out;
    EXPECT_EQ(CountOf(out, "Press [R]etry or [I]gnore.\n"), c.asked ? 1 : 0) << out;
    EXPECT_EQ(CountOf(out, "Warning: Nobody at the console can answer Retry or Ignore: Ignore.\n"),
              c.asked ? 0 : 1)
        << out;
    EXPECT_EQ(unanswered, c.asked ? 0 : 1);
    std::string rest;
    platform::ReadConsoleLine(rest);
    EXPECT_EQ(rest, c.asked ? "" : "R");
  }
}

// Ctrl+C in the moment after the question began and before its read started ended nothing:
// the read dropped it. A Ctrl+C that came before the question (during a Pack) still does not
// end it.
TEST(IOErrorRetry, CtrlCJustBeforeTheReadEndsTheQuestion) {
  if (testsupport::OnWindows())
    GTEST_SKIP() << "the Windows console ends its read on Ctrl+C itself";
  platform::InterruptConsoleRead();  // an earlier Ctrl+C
  for (const bool pressed : {false, true}) {
    SCOPED_TRACE(pressed ? "Ctrl+C as the question begins" : "no Ctrl+C");
    ScopedStdin answers("R\n");
    const TScopedQuestionPolicy policy({[pressed] {
                                          if (pressed) platform::InterruptConsoleRead();
                                          return true;
                                        },
                                        [] {}});
    testing::internal::CaptureStdout();
    const bool retry = IOErrorRetry("/some/file", 13);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(retry, !pressed) << out;
    EXPECT_EQ(CountOf(out, "Ctrl+C ends the question: Ignore."), pressed ? 1 : 0) << out;
  }
}

}  // namespace
