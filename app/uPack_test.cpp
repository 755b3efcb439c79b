#include "uPack.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Environment.h"

// ---- Building blocks ----

TEST(PackCommandTest, LineIsBuiltExactly) {
  const TPackCommand c = BuildPackCommand("/opt/7-zip/7z", 3, "", "/b/2024-03-05_14_07_09/weekly.7z",
                                          "\"/data/*\" ", "-x!\"*.tmp\" ");
  EXPECT_EQ(c.CommandLine,
            "\"/opt/7-zip/7z\" -mmt=off a -mx=3 -r -mhe=on \"/b/2024-03-05_14_07_09/weekly.7z\" "
            "\"/data/*\" -x!\"*.tmp\" ");
  EXPECT_EQ(c.StandardInput, "");
}

TEST(PackCommandTest, PasswordGoesToStandardInputOnly) {
  struct Case {
    std::string password;
    bool switchWritten;
    std::string input;
  } cases[] = {
      {"", false, ""},
      {"\"\"", false, ""},  // an empty Password argument
      {"\"s3cret\"", true, "s3cret\ns3cret\n"},
      {"\" two words \"", true, " two words \n two words \n"},
      {"\"with\"quote\"", true, "with\"quote\nwith\"quote\n"},
  };
  for (const Case& c : cases) {
    const TPackCommand command = BuildPackCommand("7z", 9, c.password, "a.7z", "", "");
    EXPECT_EQ(command.CommandLine.find(" -p \"a.7z\" ") != std::string::npos, c.switchWritten)
        << c.password;
    EXPECT_EQ(command.StandardInput, c.input) << c.password;
    EXPECT_EQ(command.CommandLine.find("s3cret"), std::string::npos);
    EXPECT_NE(command.CommandLine.find("-mx=9 -r -mhe=on"), std::string::npos);
  }
  // Without includes the archive name is the last argument, followed by its space.
  EXPECT_EQ(BuildPackCommand("7z", 1, "", "a.7z", "", "").CommandLine,
            "\"7z\" -mmt=off a -mx=1 -r -mhe=on \"a.7z\" ");
}

TEST(ScriptLineTest, PasswordsAreMaskedInLoggedLines) {
  const std::pair<std::string, std::string> cases[] = {
      {"Password s3cret", std::string("Password ") + kPasswordMask},
      {"password  two words", std::string("password ") + kPasswordMask},
      {"Password", "Password"},
      {"Copy ftp://user:pw@host/path", std::string("Copy ftp://user:") + kPasswordMask + "@host/path"},
      {"COPY FTP://user:p:w@host:21/x", std::string("COPY FTP://user:") + kPasswordMask + "@host:21/x"},
      {"Copy ftp://user@host/path", "Copy ftp://user@host/path"},
      {"Copy /store/", "Copy /store/"},
      {"Include /data/*", "Include /data/*"},
  };
  for (const auto& [line, logged] : cases) EXPECT_EQ(MaskedScriptLine(line), logged) << line;
}

TEST(ScriptLineTest, SubstituteArgumentUsesNamedValuesThenEnvironment) {
  const TStringPairs saved = EnvironmentPairs;
  platform::SetEnv("QUORVEL_TEST_DIR", "/env");
  EnvironmentPairs = {{"Src", "/work"}, {"Src", "/second"}, {"Tmp", "%QUORVEL_TEST_DIR%/t"}};
  const std::pair<std::string, std::string> cases[] = {
      {"%Src%/*", "\"/work/*\""},
      {"%src%/*", "\"%src%/*\""},  // names are case-sensitive
      {"%Tmp%", "\"/env/t\""},     // a named value is expanded again from the environment
      {" x", "\" x\""},
      {"\"q\"", "\"\"q\"\""},
      {"50%", "\"50%\""},
  };
  for (const auto& [argument, result] : cases) {
    EXPECT_EQ(SubstituteArgument(argument), result) << argument;
  }
  EnvironmentPairs.clear();  // no named values: the first pass reads the environment
  EXPECT_EQ(SubstituteArgument("%QUORVEL_TEST_DIR%"), "\"/env\"");
  EnvironmentPairs = saved;
  platform::UnsetEnv("QUORVEL_TEST_DIR");
}

TEST(ScriptLineTest, DefaultWindowModeFollowsHide) {
  HideWindows = false;
  EXPECT_EQ(DefaultWindowMode(), 7);
  SetHideConsole("0");
  EXPECT_FALSE(HideWindows);
  SetHideConsole("");
  EXPECT_TRUE(HideWindows);
  EXPECT_EQ(DefaultWindowMode(), 0);
  SetHideConsole("no");
  EXPECT_TRUE(HideWindows);
  HideWindows = false;
}
