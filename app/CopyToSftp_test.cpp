// Copy to an SFTP server end to end: the real program with a script and Environment.ini, the
// real 7z, a private sshd on 127.0.0.1, and the console and the log read back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "BackupRunFixture.h"
#include "SshdTestServer.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::ReadBytes;
using testsupport::SshdTestServer;
using testsupport::WriteBytes;

namespace {

class CopyToSftpTest : public testsupport::BackupRunTest {
 protected:
  void SetUp() override {
    BackupRunTest::SetUp();
    const std::string why = SshdTestServer::Unavailable();
    if (testsupport::OnWindows()) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    server_ = std::make_unique<SshdTestServer>();
    ASSERT_TRUE(server_->Running()) << server_->Log();
    WriteBytes(Root() + "known_hosts", server_->KnownHostsLine());
  }

  // Environment.ini's [Environment] section with these lines.
  void Environment(const std::string& lines) {
    fs::create_directories(UserData());
    WriteBytes(UserData() + "Environment.ini", "[Environment]\n" + lines);
  }
  // The address of the served folder b, with the user information given.
  std::string Address(const std::string& userInfo) const {
    return "sftp://" + userInfo + "@" + server_->Host() + served_.Folder() + "b/";
  }
  std::string User() const { return testsupport::ShellLine("id -un"); }
  std::string Served(const std::string& name) const { return served_.Folder() + "b/" + name; }

  std::unique_ptr<SshdTestServer> server_;
  testsupport::ScopedTempDir served_;
};

// The archive goes up with the key and known_hosts file that Environment.ini names; the key's
// passphrase shows nowhere.
TEST_F(CopyToSftpTest, UploadsWithTheSettingsOfEnvironmentIni) {
  const std::string phrase = "Key-ph4se-2024";
  const std::string key = server_->AddUserKey("locked_key", phrase);
  Environment("SSHKnownHosts=" + Root() + "known_hosts\nSSHKey=" + key +
              "\nSSHKeyPassphrase=" + phrase + "\n");
  BackupRunTest::Script("s.txt", "Include " + Root() + "data/top.txt\nPack\nCopy " +
                                     Address(User()) + "\n");
  const std::string console = RunScript("s.txt");
  EXPECT_EQ(ReadBytes(Served("s.7z")), ReadBytes(Archive("s.7z"))) << console << LogText();
  EXPECT_EQ(CountOf(console, "Copy to "), 0) << console;
  EXPECT_EQ(CountOf(LogText(), " (try "), 0) << LogText();
  EXPECT_EQ(CountOf(console + LogText(), phrase), 0);
}

// A Copy that cannot log in or trust the host fails in one console line, after one attempt,
// without the password.
TEST_F(CopyToSftpTest, AFailureIsOneLineWithoutThePassword) {
  struct Case {
    const char* what;
    std::string knownHosts;  // the file's text
    std::string userInfo;
    std::string shown;
    std::string says;
  };
  const std::string pw = "Sftp-Pa55word";
  const Case cases[] = {
      {"unknown host", "", User(), User(),
       "The host key of 127.0.0.1 (port " + std::to_string(server_->Port()) + ") is not in "},
      {"refused password", server_->KnownHostsLine(), "root:" + pw, "root:*****",
       "The server refused the log-in of root with the password."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root() + "config");
    fs::remove_all(Root() + "out");
    WriteBytes(Root() + "known_hosts", c.knownHosts);
    Environment("SSHKnownHosts=" + Root() + "known_hosts\nSSHKey=" + server_->UserKey() + "\n");
    BackupRunTest::Script("s.txt", "Include " + Root() + "data/top.txt\nPack\nCopy " +
                                       Address(c.userInfo) + "\n");
    const std::string console = RunScript("s.txt");
    const std::string log = LogText();
    EXPECT_TRUE(console.starts_with("Error: Copy to " + Address(c.shown) + " failed: " + c.says))
        << console;
    EXPECT_EQ(CountOf(log, " (try "), 1) << log;
    EXPECT_EQ(CountOf(console + log, pw), 0);
    EXPECT_EQ(ReadBytes(Root() + "known_hosts"), c.knownHosts);
    EXPECT_FALSE(fs::exists(Served("s.7z")));
  }
}

// Ctrl+C during an upload stops it at once, no attempt follows, and the server keeps no part of
// the archive under its name.
TEST_F(CopyToSftpTest, CtrlCStopsTheUpload) {
  Environment("SSHKnownHosts=" + Root() + "known_hosts\nSSHKey=" + server_->UserKey() + "\n");
  WriteBytes(Root() + "data/big.bin", testsupport::RandomBytes(96 << 20));
  BackupRunTest::Script("s.txt", "Compression 0\nInclude " + Root() + "data/big.bin\nPack\nCopy " +
                                     Address(User()) + "\n");
  testsupport::BackgroundProgram program(
      Root(), "-Log=Debug -Output=" + Out() + " -Input=" + Root() + "s.txt");
  ASSERT_TRUE(program.Started());
  bool uploading = false;
  for (int i = 0; i < 6000 && !uploading; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    uploading = LogText().find("Uploading: ") != std::string::npos;
  }
  EXPECT_TRUE(uploading) << LogText();
  EXPECT_TRUE(program.Send(platform::ConsoleEvent::CtrlC));
  const std::string console = program.Finish();
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, " (try "), 1) << log;
  EXPECT_EQ(CountOf(log, "\tW\tAborted by user."), 1) << log;
  EXPECT_EQ(CountOf(log, "\tW\tSFTP synchronisation cancelled by the user."), 1) << log;
  EXPECT_TRUE(console.starts_with("Error: Copy to sftp://")) << console;
  EXPECT_FALSE(fs::exists(Served("s.7z")));
}

}  // namespace
