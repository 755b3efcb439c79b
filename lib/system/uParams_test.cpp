/*
 * Tests the parameter table through a fixture whose rows Output, Input and Hide append
 * "Name(value)" to calls_ when called. Each test starts and ends with an emptied table, so row
 * indexes start at 0 and rows a test adds do not leak into the next test. Parse captures stdout
 * around ParseParam. As a result, I/O report warnings appear in the returned string after all
 * handler calls, not interleaved with them.
 */
#include "system/uParams.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSupport.h"
#include "diag/uOutcome.h"
#include "diag/uLog.h"
#include "files/uFiles.h"

namespace {

using testsupport::ScopedTempDir;

// A table of Output, Input and Hide that records the calls; the table is emptied afterwards.
class ParamsTest : public testing::Test {
 protected:
  void SetUp() override {
    ReleaseParams();
    for (const char* name : {"Output", "Input", "Hide"}) {
      // name points to a string literal, so the lambda can keep it after the loop ends.
      RegisterParam(name, std::string("the ") + name, [this, name](const std::string& value) {
        calls_ += std::string(name) + "(" + value + ")";
      });
    }
  }
  void TearDown() override { ReleaseParams(); }

  // The calls and console lines that parsing tokens gives.
  std::string Parse(const std::vector<std::string>& tokens) {
    calls_.clear();
    testing::internal::CaptureStdout();
    for (const std::string& token : tokens) ParseParam(token, outcome_);
    return calls_ + testing::internal::GetCapturedStdout();
  }

  std::string calls_;
  TOutcome outcome_;
};

TEST_F(ParamsTest, Matching) {
  struct Case {
    std::string token, expected;
  };
  // Each token goes through ParseParam alone. The cases cover both prefixes, no prefix, case, a
  // missing '=', quotes around the token or the value, a doubled '=', a doubled prefix (only one
  // is stripped), and tokens that become empty.
  const Case cases[] = {
      {"-Output=D:\\x", "Output(D:\\x)"},
      {"/Output=D:\\x", "Output(D:\\x)"},
      {"Output=D:\\x", "Output(D:\\x)"},
      {"output=D:\\x", "Output(D:\\x)"},
      {"-OutputD:\\x", "Output(D:\\x)"},
      {"-Hide", "Hide()"},
      {"-Hide=", "Hide()"},
      {"\"-Input=C:\\My Scripts\\a.txt\"", "Input(C:\\My Scripts\\a.txt)"},
      {"-Input=\"C:\\My Scripts\\a.txt\"", "Input(C:\\My Scripts\\a.txt)"},
      {"-Outputs", "Output(s)"},
      {"-Output==x", "Output(=x)"},
      {"--Output=D:\\x", "Warning: Illegal '-Output=D:\\x' command line parameter.\n"},
      {"Foo", "Warning: Illegal 'Foo' command line parameter.\n"},
      {"-", ""},
      {"\"\"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse({c.token}), c.expected) << c.token;
}

TEST_F(ParamsTest, CommandLineTokens) {
  calls_.clear();
  testing::internal::CaptureStdout();
  // The double blank makes an empty token and "x" has one character; both are skipped without a
  // warning. "prog.exe" is never parsed.
  ReadCommandLine("prog.exe -Hide x  \"-Input=a b\" -Output=o", {}, outcome_);
  EXPECT_EQ(calls_ + testing::internal::GetCapturedStdout(), "Hide()Input(a b)Output(o)");
  // "y" is skipped for its length. "-Input=a b" stays one token because argv is not split.
  const char* argv[] = {"quorvel", "-Input=a b", "y", "-Hide"};
  calls_.clear();
  testing::internal::CaptureStdout();
  ReadCommandLine(4, argv, outcome_);
  EXPECT_EQ(calls_ + testing::internal::GetCapturedStdout(), "Input(a b)Hide()");
  // A character the code page could not hold became the "?" at 22: that token is refused whole.
  calls_.clear();
  testing::internal::CaptureStdout();
  ReadCommandLine("prog.exe -Hide -Input=?x -Output=o", {22}, outcome_);
  EXPECT_EQ(calls_ + testing::internal::GetCapturedStdout(),
            "Hide()Output(o)Warning: Command line parameter '-Input=?x' holds characters that the "
            "system's code page cannot hold and is not used.\n");
  // Only the lossy token is noted as a failure. The skipped and matched tokens add none.
  EXPECT_EQ(outcome_.FailureCount(), 1);
}

// What the tokens say of one parameter, read ahead without a handler, matches as ParseParam does.
TEST_F(ParamsTest, ValuesReadAheadMatchAsParsing) {
  const char* argv[] = {"quorvel", "-Input=x.txt", "/hide=1", "-Hide", "hIDE=0", "--Hide",
                        "\"-Hide=a b\"", "-Output=-Hide"};
  // Traced: "/hide=1" gives "1", "-Hide" gives "", "hIDE=0" gives "0", and the quoted "-Hide=a b"
  // gives "a b". "--Hide" keeps one '-' and matches nothing, and "-Output=-Hide" belongs to
  // Output.
  EXPECT_EQ(ParamValues("Hide", 8, argv), (std::vector<std::string>{"1", "", "0", "a b"}));
  EXPECT_EQ(calls_, "");  // no handler ran
  // With argc 1 only the program name is covered, so nothing is read.
  EXPECT_EQ(ParamValues("Input", 1, argv), std::vector<std::string>{});
}

TEST_F(ParamsTest, FirstOfEqualNamesWinsAndHandlerErrorsAreCaught) {
  // This second Hide row would be reached only if the first Hide row failed to match, which never
  // happens.
  RegisterParam("Hide", "second", [](const std::string&) { FAIL() << "second Hide called"; });
  RegisterParam("Boom", "", [](const std::string&) { throw std::runtime_error("bad value"); });
  RegisterParam("Sp ace", "", [this](const std::string& v) { calls_ += "Space(" + v + ")"; });
  // Boom's exception is caught and logged, so parsing goes on to -Space=2. That token matches the
  // row stored as "Space".
  EXPECT_EQ(Parse({"-Hide", "-Boom=1", "-Space=2"}), "Hide()Space(2)");
}

TEST_F(ParamsTest, Defaults) {
  ScopedTempDir dir;
  testsupport::WriteBytes(dir.Path("exists.txt"), "");
  // These become rows 3 and 4 and set the file and number defaults.
  RegisterParam("--file", "", [this](const std::string& v) { calls_ += "file(" + v + ")"; });
  RegisterParam("--number", "", [this](const std::string& v) { calls_ += "number(" + v + ")"; });
  const std::string savedWorkFolder = WorkFolder();
  // WorkFolder() returns a reference, so the test redirects it here and restores it below.
  WorkFolder() = dir.Folder();
  // A token for the file default is completed against WorkFolder(); the handler gets it as given.
  EXPECT_EQ(Parse({"exists.txt"}), "file(exists.txt)");
  EXPECT_EQ(Parse({"no.txt"}),
            "Warning: Command line file '" + dir.Path("no.txt") + "' not found.\n");
  // "/" is a prefix character, so an absolute POSIX path is no file token; a Windows one is.
  if (testsupport::OnWindows()) {
    EXPECT_EQ(Parse({dir.Path("exists.txt")}), "file(" + dir.Path("exists.txt") + ")");
  } else {
    // The leading '/' is stripped as a prefix, which also turns the defaults off, so the rest is
    // refused.
    EXPECT_EQ(
        Parse({dir.Path("exists.txt")}),
        "Warning: Illegal '" + dir.Path("exists.txt").substr(1) + "' command line parameter.\n");
  }
  WorkFolder() = savedWorkFolder;
  ReleaseParams();
  // Only the number row is registered now, because a file row would take every unprefixed token
  // first.
  RegisterParam("--number", "", [this](const std::string& v) { calls_ += "number(" + v + ")"; });
  // "42" goes to the number handler. "-42" has a prefix, so the defaults are off and no row
  // matches. "x4" does not start with a digit.
  EXPECT_EQ(Parse({"42", "-42", "x4"}),
            "number(42)Warning: Illegal '42' command line parameter.\n"
            "Warning: Illegal 'x4' command line parameter.\n");
}

TEST_F(ParamsTest, HelpTable) {
  RegisterParam("Log", "Logging level", [](const std::string&) {});
  // Rows follow registration order, each as the name, two tabs and the description.
  EXPECT_EQ(ParamsTable(), "Parameter\tDescription\n" + std::string(78, '-') +
                               "\nOutput\t\tthe Output\nInput\t\tthe Input\nHide\t\tthe Hide\n"
                               "Log\t\tLogging level\n.");
}

}  // namespace
