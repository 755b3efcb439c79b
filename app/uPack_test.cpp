#include "uPack.h"

#include <gtest/gtest.h>

#include "platform/Environment.h"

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
