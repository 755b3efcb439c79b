// No password reaches the console or the log, whatever form a script line takes and at every
// logging level.
#include <gtest/gtest.h>

#include <string>

#include "BackupRunFixture.h"
#include "FtpTestServer.h"
#include "TestSupport.h"

using testsupport::ReadBytes;

namespace {

using SecretsTest = testsupport::BackupRunTest;

TEST_F(SecretsTest, NoFormOfAScriptLineShowsItsPassword) {
  const std::string secret = "Pw9zQx7";
  // A server that refuses the log-in: each Copy is one attempt that fails, with the address in
  // its message.
  testsupport::ScopedTempDir served;
  testsupport::FtpTestServer::Options options;
  options.Root = served.Folder();
  options.User = "nobody";
  testsupport::FtpTestServer running(options);
  ASSERT_TRUE(running.Running());
  const std::string server = running.Host() + "/x";
  const std::string lines[] = {
      "Password " + secret,
      "Password\t" + secret,
      "Password=" + secret,
      " Password " + secret,
      "Password" + secret,
      "Copy ftp://user:" + secret + "@" + server,
      "Copy\tftp://user:" + secret + "@" + server,
      "Copy=ftp://user:" + secret + "@" + server,
      " Copy ftp://user:" + secret + "@" + server,
      "Copy  ftp://user:" + secret + "@" + server,  // two blanks: taken as a folder
      "Copy ftp://user:p@" + secret + "@" + server,  // the password holds "@"
      "Copy ftp://user:" + secret + "/x",             // no "@": no valid host either
      // An address where a file belongs.
      "Use ftp://user:" + secret + "@" + server,
      "Include ftp://user:" + secret + "@" + server,
      // Refused for its double quote: the refusal shows the argument.
      "Include ftp://user:" + secret + "@" + server + "\"",
      "Exclude \"ftp://user:" + secret + "@" + server,
  };
  for (const std::string& line : lines) {
    for (const char* level : {"Debug", "Information", "Warning"}) {
      SCOPED_TRACE(line + " at " + level);
      std::filesystem::remove_all(Root() + "config");
      Script("s.txt", line + "\nInclude " + Root() + "data/top.txt\nPack\n");
      const std::string console = testsupport::RunProgram(
          Root(), std::string("-Log=") + level + " -Output=" + Out() + " -Input=" + Root() + "s.txt");
      const std::string log = LogText();
      for (const std::string& form : {secret, std::string("PW9ZQX7")}) {
        EXPECT_EQ(console.find(form), std::string::npos) << console;
        EXPECT_EQ(log.find(form), std::string::npos) << log;
      }
      EXPECT_NE(log.find("\tI\tStarted"), std::string::npos);  // the log was written
    }
  }
}

}  // namespace
