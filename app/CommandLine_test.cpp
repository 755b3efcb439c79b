// The program's parameters as a run obeys them: Hide, Log and ExitCode hold for the whole run
// wherever they stand, a script that runs before any output folder says where its archives
// go, and an address given as the output folder runs nothing and never shows its password.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BackupRunFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::WriteBytes;

namespace {

class CommandLineTest : public testsupport::BackupRunTest {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    Script("s.txt", "Include " + Root() + "data/top.txt\nPack\n");
  }

  // Every name below the test's folder, as one text.
  std::string AllNames() const {
    std::string names;
    for (const auto& e : fs::recursive_directory_iterator(Root())) names += e.path().string() + "\n";
    return names;
  }
};

// Hide and Log are read from the whole command line before anything runs, as ExitCode is: one
// written after Input holds for that script, and the last one of a name wins.
TEST_F(CommandLineTest, HideAndLogHoldWhereverTheyStand) {
  const std::string run = "-Output=" + Out() + " -Input=" + Root() + "s.txt";
  struct Case {
    std::string args;
    std::string inLog;                  // a line the log must hold
    std::vector<std::string> notInLog;  // lines the log must not hold
  } cases[] = {
      {"-Log=Debug " + run + " -Hide", "\tD\tShowWindow: 0\r\n", {"ShowWindow: 7"}},
      {"-Log=Debug -Hide " + run + " -Hide=0", "\tD\tShowWindow: 7\r\n", {"ShowWindow: 0"}},
      {run + " -Log=Debug", "\tD\tShowWindow: 7\r\n", {}},
      // Started and the command line begin every run's lines; nothing after them below Warning.
      {"-Log=Debug " + run + " -Log=Warning", "\tI\tReading command line: ",
       {"\tD\t", "\tI\tBackupDir", "\tI\tParseConfiguration", "\tI\tFinished"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(Root() + "config");
    int code = -1;
    const std::string console = RunInBin(c.args, code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(console, "");
    const std::string log = LogText();
    EXPECT_NE(log.find(c.inLog), std::string::npos) << log;
    for (const std::string& line : c.notInLog) EXPECT_EQ(log.find(line), std::string::npos) << log;
  }
}

// Without an output folder the archives go into the work folder (the program's folder at
// first): said once per script, and counted.
TEST_F(CommandLineTest, AScriptBeforeAnyOutputFolderSaysWhereItsArchivesGo) {
  int code = -1;
  std::string console = RunInBin("-Input=" + Root() + "s.txt -Output=" + Out() + " -ExitCode", code);
  EXPECT_EQ(console, "Warning: Script '" + Root() + "s.txt' runs without an output folder: its " +
                         "archives are packed into '" + Bin() +
                         "'.\nWarning: Finished with 0 failures and 1 warning; see the log " +
                         UserData() + "Log" + testsupport::Sep() +
                         testsupport::ProgramName() + ".log.\n");
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(fs::exists(Bin() + "s.7z"));
  // With the folder given first, nothing to say.
  console = RunInBin("-Output=" + Out() + " -Input=" + Root() + "s.txt -ExitCode", code);
  EXPECT_EQ(console, "");
  EXPECT_EQ(code, 0);
  // An empty output folder (a variable that was not set) means a dated folder beside the
  // program: said as well.
  console = RunInBin("-Output= -Input=" + Root() + "s.txt -ExitCode", code);
  EXPECT_EQ(console.rfind("Warning: Script '" + Root() + "s.txt' runs without an output " +
                              "folder: its archives are packed into '" + Bin(),
                          0),
            0u)
      << console;
  EXPECT_EQ(code, 3);
}

// An address as the output folder would name local folders after it, its password included:
// nothing runs, whichever parameter comes first, and the password is neither shown nor used in
// a name.
TEST_F(CommandLineTest, AnAddressAsTheOutputFolderRunsNothing) {
  const std::string secret = "Sq4rVx9";
  const std::string script = " -Input=" + Root() + "s.txt";
  struct Case {
    std::string args;
    std::string shown;  // the address as the console shows it
  } cases[] = {
      {"-Output=ftp://user:" + secret + "@127.0.0.1/x/" + script,
       "ftp://user:*****@127.0.0.1/x/"},
      {script.substr(1) + " -Output=ftp://user:" + secret + "@127.0.0.1/x/",
       "ftp://user:*****@127.0.0.1/x/"},
      {"-Output=FTPS://user:" + secret + "@host" + script, "FTPS://user:*****@host"},
      {"\"-Output=sftp://user:" + secret + "@h/my backups\"" + script,
       "sftp://user:*****@h/my backups"},
      {"-Output=https://example.org/store/" + script, "https://example.org/store/"},
      // Mistyped with a single slash: still an address, and its password still a secret.
      {"-Output=ftp:/user:" + secret + "@127.0.0.1/x/" + script,
       "ftp:/user:*****@127.0.0.1/x/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove_all(Root() + "config");
    int code = -1;
    const std::string console = RunInBin("-ExitCode " + c.args, code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(console.find("Warning: Output '" + c.shown + "' is an address, not a folder: " +
                           "nothing is run.\n"),
              std::string::npos)
        << console;
    const std::string log = LogText();
    EXPECT_NE(log.find("\tI\tReading command line: "), std::string::npos) << log;
    EXPECT_EQ(log.find("ParseConfiguration"), std::string::npos) << log;
    EXPECT_EQ(log.find("BackupDir"), std::string::npos) << log;
    EXPECT_EQ(console.find(secret), std::string::npos) << console;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(AllNames().find(secret), std::string::npos) << AllNames();
    EXPECT_FALSE(fs::exists(Bin() + "s.7z"));
    EXPECT_FALSE(fs::exists(Out()));
  }
  // From Environment.ini too.
  fs::remove_all(Root() + "config");
  fs::create_directories(UserData());
  WriteBytes(UserData() + "Environment.ini",
             "[Environment]\noutput=ftp://user:" + secret + "@127.0.0.1/x/\n");
  int code = -1;
  const std::string console = RunInBin("-ExitCode" + script, code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(console.find("Warning: Output 'ftp://user:*****@127.0.0.1/x/' is an address"),
            std::string::npos)
      << console;
  EXPECT_EQ(CountOf(console + LogText() + AllNames(), secret), 0);
  EXPECT_FALSE(fs::exists(Bin() + "s.7z"));

  // An address as the script is refused as before; the logged command line shows no password.
  fs::remove_all(Root() + "config");
  const std::string input = RunInBin(
      "-ExitCode -Output=" + Out() + " -Input=ftp://user:" + secret + "@127.0.0.1/s.txt", code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(input.find("Warning: Script 'ftp://user:*****@127.0.0.1/s.txt' is not run"),
            std::string::npos)
      << input;
  EXPECT_NE(LogText().find("\tI\tReading command line: "), std::string::npos);
  EXPECT_EQ(CountOf(input + LogText() + AllNames(), secret), 0) << LogText();
}

}  // namespace
