#include "uPack.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "files/uFiles.h"
#include "platform/Environment.h"
#include "uRunContext.h"

TEST(ScriptLineTest, SubstituteArgumentUsesNamedValuesThenEnvironment) {
  TStringPairs pairs;
  platform::SetEnv("QUORVEL_TEST_DIR", "/env");
  pairs = {{"Src", "/work"}, {"Src", "/second"}, {"Tmp", "%QUORVEL_TEST_DIR%/t"}};
  const std::pair<std::string, std::string> cases[] = {
      {"%Src%/*", "\"/work/*\""}, {"%src%/*", "\"%src%/*\""},  // names are case-sensitive
      {"%Tmp%", "\"/env/t\""},  // a named value is expanded again from the environment
      {" x", "\" x\""},           {"\"q\"", "\"\"q\"\""},     {"50%", "\"50%\""},
  };
  for (const auto& [argument, result] : cases) {
    EXPECT_EQ(SubstituteArgument(pairs, argument), result) << argument;
  }
  pairs.clear();  // no named values: the first pass reads the environment
  EXPECT_EQ(SubstituteArgument(pairs, "%QUORVEL_TEST_DIR%"), "\"/env\"");
  platform::UnsetEnv("QUORVEL_TEST_DIR");
}

// Each run notes into its own context: two runs in one process do not share counts or the
// scripts that are running.
TEST(ScriptRunTest, EachRunNotesItsOwnOutcome) {
  testsupport::ScopedTempDir dir;
  testsupport::WriteBytes(dir.Path("self.txt"), "Use self.txt\n");
  const std::string savedWorkFolder = WorkFolder();
  TRunContext first;
  TRunContext second;
  testing::internal::CaptureStdout();
  ParseConfiguration(first, "ftp://user:s3cret@host/weekly.txt", dir.Folder());
  ParseConfiguration(second, dir.Path("self.txt"), dir.Folder());
  const std::string shown = testing::internal::GetCapturedStdout();
  WorkFolder() = savedWorkFolder;
  // An address is no script: a failure of the first run, shown without its password.
  EXPECT_EQ(first.Outcome.FailureCount(), 1);
  EXPECT_EQ(first.Outcome.WarningCount(), 0);
  EXPECT_EQ(shown.find("s3cret"), std::string::npos);
  // A script that uses itself is refused once, as a warning of the second run.
  EXPECT_EQ(second.Outcome.FailureCount(), 0);
  EXPECT_EQ(second.Outcome.WarningCount(), 1);
  EXPECT_NE(shown.find("it is running already"), std::string::npos);
  EXPECT_TRUE(first.RunningScripts.empty());
  EXPECT_TRUE(second.RunningScripts.empty());
}

// A script without a byte-order mark that is UTF-8 text is read as UTF-8, though the code page
// may read its bytes otherwise: a password outside ASCII then draws a warning (without the
// password), as the archive would not open if the script was meant in the code page.
TEST(ScriptRunTest, APasswordOutsideAsciiInAGuessedCharsetIsAWarning) {
  struct Case {
    const char* codePage;
    std::string script;
    int warnings;
  } cases[] = {
      {"WINDOWS-1250", "Password p\xC3\xA1ss\n", 1},
      {"WINDOWS-1250", "\xEF\xBB\xBFPassword p\xC3\xA1ss\n", 0},  // the mark says UTF-8
      {"WINDOWS-1250", "Password pass\n# \xC3\xA1\n", 0},         // the password is ASCII
      {"UTF-8", "Password p\xC3\xA1ss\n", 0},                     // the code page reads it alike
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    testsupport::ScopedTempDir dir;
    testsupport::WriteBytes(dir.Path("p.txt"), c.script);
    TRunContext run;
    std::string shown;
    {
      const testsupport::ScopedCodePage codePage(c.codePage);
      testing::internal::CaptureStdout();
      ParseConfiguration(run, dir.Path("p.txt"), dir.Folder());
      shown = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(run.Outcome.WarningCount(), c.warnings) << shown;
    EXPECT_EQ(run.Outcome.FailureCount(), 0) << shown;
    EXPECT_EQ(testsupport::CountOf(shown, "The password in '" + dir.Path("p.txt") +
                                              "' holds characters "
                                              "outside ASCII"),
              c.warnings)
        << shown;
    EXPECT_EQ(shown.find("p\xC3\xA1ss"), std::string::npos);
    EXPECT_EQ(shown.find("p\xE1ss"), std::string::npos);
  }
}
