// Uploads to a real OpenSSH sshd on 127.0.0.1 (tests/SshdTestServer.h): what goes up and what
// is skipped, host keys, log-ins, and the old copy through failures and interruptions.
#include "net/uSFTP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "FtpTestFixture.h"
#include "SshdTestServer.h"
#include "TestSupport.h"
#include "platform/Environment.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::LineLogger;
using testsupport::Modified;
using testsupport::ReadBytes;
using testsupport::SetModified;
using testsupport::ShellLine;
using testsupport::SshdTestServer;
using testsupport::WriteBytes;

namespace {

class SftpTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string why = SshdTestServer::Unavailable();
    if (testsupport::OnWindows()) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    server_ = std::make_unique<SshdTestServer>();
    ASSERT_TRUE(server_->Running()) << server_->Log();
    WriteBytes(KnownHosts(), server_->KnownHostsLine());
    policy_.Retries = 1;
    policy_.PausesMs = {10};
    policy_.JournalFolder = journal_.Folder();
  }

  std::string KnownHosts() const { return keys_.Path("known_hosts"); }

  // The current user with the server's user key and this server's known_hosts line.
  TSFTPSettings Settings() const {
    TSFTPSettings settings;
    settings.Host = server_->Host();
    settings.User = ShellLine("id -un");
    settings.KnownHosts = KnownHosts();
    settings.KeyFile = server_->UserKey();
    return settings;
  }

  // The served folder "b" as the address names it (a path from the server's root).
  std::string Remote() const { return served_.Folder().substr(1) + "b/"; }
  std::string Served(const std::string& name) const { return served_.Folder() + "b/" + name; }
  std::string Local(const std::string& name) const { return local_.Folder() + name; }

  bool Sync(const TSFTPSettings& settings, TSyncFTPReport& report) {
    return SyncSFTP(local_.Folder(), Remote(), settings, policy_, &log_, &report);
  }

  // The names in the served folder that are not files of the test's own.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    if (!fs::exists(Served(""))) return names;
    for (const auto& e : fs::directory_iterator(Served(""))) {
      const std::string name = e.path().filename().string();
      if (name.find(".quorvel-") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  std::unique_ptr<SshdTestServer> server_;
  testsupport::ScopedTempDir served_;
  testsupport::ScopedTempDir local_;
  testsupport::ScopedTempDir keys_;
  testsupport::ScopedTempDir journal_;
  TSyncPolicy policy_;
  LineLogger log_;
};

// A file goes up when the server lacks it, holds an older copy, or one of another size; the
// server's copy then has the local file's time, so the next run skips it. A name is its own:
// another file's copy under a name that differs only in case is not this file's.
TEST_F(SftpTest, UploadsWhatIsMissingOlderOrOfAnotherSize) {
  const int64_t base = testsupport::UnixNow() - 100000;
  struct Case {
    const char* name;
    const char* before;  // on the server; null: missing
    int64_t serverTime;
    const char* local;
    int64_t localTime;
    bool uploads;
  };
  const Case cases[] = {
      {"first.txt", nullptr, 0, "first upload", base, true},
      {"same.txt", "unchanged", base, "unchanged", base, false},
      {"newer.txt", "old text", base, "new text, longer", base + 600, true},
      {"samesize.txt", "AAAA", base, "BBBB", base + 600, true},
      {"shorter.txt", "longer on the server", base + 600, "short", base, true},
      // Another file whose name differs only in case: the server's same.txt is not its copy.
      {"SAME.txt", nullptr, 0, "unchanged", base, true},
  };
  fs::create_directories(Served(""));
  for (const Case& c : cases) {
    WriteBytes(Local(c.name), c.local);
    SetModified(Local(c.name), c.localTime);
    if (c.before != nullptr) {
      WriteBytes(Served(c.name), c.before);
      SetModified(Served(c.name), c.serverTime);
    }
  }
  TSyncFTPReport report;
  ASSERT_TRUE(Sync(Settings(), report)) << report.LastError << log_.Text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadBytes(Served(c.name)), c.local);
    EXPECT_EQ(log_.Count(std::string("Uploading: ") + Local(c.name)), c.uploads ? 1 : 0)
        << log_.Text();
    if (c.uploads) {
      EXPECT_EQ(Modified(Served(c.name)), c.localTime);
    }
  }
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_EQ(report.FailedAttempts, 0);
  // Nothing changed since: every file is skipped.
  log_.lines.clear();
  ASSERT_TRUE(Sync(Settings(), report)) << report.LastError;
  EXPECT_EQ(log_.Count("Uploading: "), 0) << log_.Text();
  EXPECT_EQ(log_.Count("Skipping upload: "), static_cast<int>(std::size(cases))) << log_.Text();
}

// A host the known_hosts file does not vouch for fails the Copy at once, naming the host, the
// key's type and fingerprint and how to add it (never for a revoked key); the file is never
// written.
TEST_F(SftpTest, AnUnknownOrChangedHostKeyFailsAtOnce) {
  struct Case {
    const char* what;
    std::string knownHosts;  // the file's text; "-": no file
    const char* says;
    bool addable = true;  // the message tells how to add the key
  };
  // The server's key as a line for hosts.
  const auto keyFor = [this](const std::string& hosts) {
    const std::string line = server_->KnownHostsLine();
    return hosts + " " + line.substr(line.find(' ') + 1);
  };
  const Case cases[] = {
      {"no file", "-", " is not in "},
      {"another host", keyFor("[127.0.0.1]:1"), " is not in "},
      {"changed key", server_->OtherKnownHostsLine(), " differs from the one in "},
      // A revoked key is trusted nowhere, even where another line still names it.
      {"revoked after its line", server_->KnownHostsLine() + keyFor("@revoked *"),
       " is revoked in ", false},
      {"revoked before its line", keyFor("@revoked *") + server_->KnownHostsLine(),
       " is revoked in ", false},
      {"revoked for another host", keyFor("@revoked other.example") + server_->KnownHostsLine(),
       " is revoked in ", false},
  };
  WriteBytes(Local("a.txt"), "a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(KnownHosts());
    if (c.knownHosts != "-") WriteBytes(KnownHosts(), c.knownHosts);
    TSyncFTPReport report;
    EXPECT_FALSE(Sync(Settings(), report));
    EXPECT_EQ(report.FailedAttempts, 1);
    const std::string& error = report.LastError;
    EXPECT_NE(error.find("The host key of 127.0.0.1 (port " + std::to_string(server_->Port()) +
                         ")" + c.says + KnownHosts()),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("ssh-ed25519 key " + server_->Fingerprint() + "."), std::string::npos)
        << error;
    EXPECT_EQ(error.find("ssh-keyscan -t ed25519 -p " + std::to_string(server_->Port()) +
                         " 127.0.0.1 >> " + KnownHosts()) != std::string::npos,
              c.addable)
        << error;
    EXPECT_EQ(c.knownHosts == "-" ? "" : c.knownHosts, ReadBytes(KnownHosts()));
    EXPECT_EQ(fs::exists(KnownHosts()), c.knownHosts != "-");
    EXPECT_FALSE(fs::exists(Served("a.txt")));
  }
}

// A known_hosts file or key that is a pipe or a folder fails the Copy at once: the library would
// wait on a pipe for good.
TEST_F(SftpTest, SshFilesThatAreNoFilesFailAtOnce) {
  const std::string pipe = keys_.Path("pipe");
  ASSERT_EQ(std::system(("mkfifo '" + pipe + "'").c_str()), 0);
  fs::create_directories(keys_.Path("folder"));
  struct Case {
    const char* what;
    std::string knownHosts;
    std::string key;
    std::string says;
  };
  const Case cases[] = {
      {"known_hosts a pipe", pipe, server_->UserKey(), pipe + " is not a file."},
      {"known_hosts a folder", keys_.Path("folder"), server_->UserKey(),
       keys_.Path("folder") + " is not a file."},
      {"the key a pipe", KnownHosts(), pipe,
       "The key file " + pipe + " named by SSHKey is not a file."},
  };
  WriteBytes(Local("a.txt"), "a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSFTPSettings settings = Settings();
    settings.KnownHosts = c.knownHosts;
    settings.KeyFile = c.key;
    TSyncFTPReport report;
    EXPECT_FALSE(Sync(settings, report));
    EXPECT_EQ(report.FailedAttempts, 1);
    EXPECT_NE(report.LastError.find(c.says), std::string::npos) << report.LastError;
    EXPECT_FALSE(fs::exists(Served("a.txt")));
  }
}

// A key with a passphrase logs in with its passphrase; a wrong one is one attempt, and neither
// shows in any message.
TEST_F(SftpTest, AKeyWithAPassphrase) {
  const std::string phrase = "Ph4se-of-the-key";
  const std::string key = server_->AddUserKey("locked_key", phrase);
  ASSERT_FALSE(key.empty());
  WriteBytes(Local("a.txt"), "a");
  struct Case {
    std::string passphrase;
    bool logsIn;
  };
  for (const Case& c : {Case{"wrong-" + phrase, false}, Case{"", false}, Case{phrase, true}}) {
    SCOPED_TRACE(c.passphrase);
    TSFTPSettings settings = Settings();
    settings.KeyFile = key;
    settings.KeyPassphrase = c.passphrase;
    TSyncFTPReport report;
    log_.lines.clear();
    EXPECT_EQ(Sync(settings, report), c.logsIn) << report.LastError;
    EXPECT_EQ(report.FailedAttempts, c.logsIn ? 0 : 1);
    if (!c.logsIn) {
      EXPECT_NE(report.LastError.find("with the keys tried: " + key), std::string::npos)
          << report.LastError;
    }
    EXPECT_EQ(log_.Text().find(phrase), std::string::npos);
    EXPECT_EQ(fs::exists(Served("a.txt")), c.logsIn);
  }
}

// Names the server must take as they are: blanks, quotes, letters beyond ASCII, a long path.
TEST_F(SftpTest, NamesAndPathsGoUpAsTheyAre) {
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e') + "/";
  const char* names[] = {"a b.txt", "quote\"d 'name'.txt", "\xC3\xBC\x6E\xC3\xAF \xE2\x82\xAC.txt",
                         "back\\slash.txt", "-dash.txt"};
  for (const char* name : names) WriteBytes(Local(name), name);
  const std::string longName = std::string(200, 'n') + ".txt";
  WriteBytes(Local(longName), "long");
  const std::string remote = Remote() + deep + "\xC3\xA4 folder/";
  TSyncFTPReport report;
  ASSERT_TRUE(SyncSFTP(local_.Folder(), remote, Settings(), policy_, &log_, &report))
      << report.LastError << log_.Text();
  for (const char* name : names) {
    EXPECT_EQ(ReadBytes(Served(deep + "\xC3\xA4 folder/" + name)), name);
  }
  EXPECT_EQ(ReadBytes(Served(deep + "\xC3\xA4 folder/" + longName)), "long");
}

// The server dies in the middle of an upload: the old copy stays whole under its name, and the
// next run, once the server is back, puts the new one there.
TEST_F(SftpTest, AServerKilledMidUploadKeepsTheOldCopy) {
  fs::create_directories(Served(""));
  WriteBytes(Served("big.bin"), "the old copy");
  SetModified(Served("big.bin"), testsupport::UnixNow() - 100000);
  const std::string bytes = testsupport::RandomBytes(96 << 20);
  WriteBytes(Local("big.bin"), bytes);
  std::atomic<bool> done{false};
  std::thread killer([&] {
    while (!done.load()) {
      for (const std::string& name : Leftovers()) {
        if (name.ends_with(".tmp") && fs::file_size(Served(name)) > (1 << 20)) {
          server_->Kill();
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  TSyncFTPReport report;
  const bool synced = Sync(Settings(), report);
  done.store(true);
  killer.join();
  EXPECT_FALSE(synced);
  EXPECT_EQ(ReadBytes(Served("big.bin")), "the old copy");
  EXPECT_EQ(Leftovers().size(), 1u);
  // A name that only looks like ours stays; the journalled piece of the cut upload goes.
  WriteBytes(Served("big.bin.quorvel-0123abcd.tmp"), "not ours");
  ASSERT_TRUE(server_->Restart()) << server_->Log();
  log_.lines.clear();
  ASSERT_TRUE(Sync(Settings(), report)) << report.LastError << log_.Text();
  EXPECT_TRUE(ReadBytes(Served("big.bin")) == bytes);
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"big.bin.quorvel-0123abcd.tmp"});
  EXPECT_EQ(CountOf(log_.Text(), "is not in its journal: it is left alone."), 1) << log_.Text();
}

// Someone who can write to the folder sees the name of one upload and puts links under the names
// the next upload could take: the upload writes through none of them, and the file they point
// at stays as it was.
TEST_F(SftpTest, LinksPutUnderForeseenNamesCatchNoUpload) {
  fs::create_directories(Served(""));
  const std::string precious = keys_.Path("precious.txt");
  WriteBytes(precious, "someone's precious file");
  WriteBytes(Local("a.bin"), testsupport::RandomBytes(16 << 20));
  WriteBytes(Local("b.txt"), "the second upload");
  policy_.Connections = 1;
  std::atomic<bool> done{false};
  std::atomic<bool> planted{false};
  std::thread planter([&] {
    while (!done.load() && !planted.load()) {
      for (const std::string& name : Leftovers()) {
        const std::string mark = "a.bin.quorvel-";
        if (!name.starts_with(mark) || !name.ends_with(".tmp")) continue;
        // The old copy's name and the first upload's own part, taken for the next.
        const std::string token = name.substr(mark.size(), 8);
        const std::string own = name.substr(mark.size() + 8);
        std::error_code error;  // one name, where the two are one
        fs::create_symlink(precious, Served("b.txt.quorvel-" + token + ".tmp"), error);
        fs::create_symlink(precious, Served("b.txt.quorvel-" + token + own), error);
        planted.store(true);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  TSyncFTPReport report;
  const bool synced = Sync(Settings(), report);
  done.store(true);
  planter.join();
  ASSERT_TRUE(planted.load());
  EXPECT_TRUE(synced) << report.LastError << log_.Text();
  EXPECT_EQ(ReadBytes(precious), "someone's precious file");
  EXPECT_FALSE(fs::is_symlink(Served("b.txt")));
  EXPECT_EQ(ReadBytes(Served("b.txt")), "the second upload");
}

// Ctrl+C during an upload ends it at once with no further attempt; the old copy stays.
TEST_F(SftpTest, ACancelEndsTheUploadAndKeepsTheOldCopy) {
  fs::create_directories(Served(""));
  WriteBytes(Served("big.bin"), "the old copy");
  SetModified(Served("big.bin"), testsupport::UnixNow() - 100000);
  WriteBytes(Local("big.bin"), testsupport::RandomBytes(96 << 20));
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done.load()) {
      if (!Leftovers().empty()) {
        CancelTargets();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  TSyncFTPReport report;
  const bool synced = Sync(Settings(), report);
  done.store(true);
  canceller.join();
  ClearTargetCancel();
  EXPECT_FALSE(synced);
  EXPECT_TRUE(report.Cancelled);
  EXPECT_EQ(report.FailedAttempts, 1);
  EXPECT_EQ(ReadBytes(Served("big.bin")), "the old copy");
}

}  // namespace

namespace {

// Cases that log in as a throw-away system user: a password, and folders whose permissions bind.
// They need root, and fail without it (CI runs as root).
class SftpUserTest : public SftpTest {
 protected:
  void SetUp() override {
    SftpTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::RunningAsRoot()) << "these cases need root: a throw-away user";
    user_ = std::make_unique<testsupport::ThrowawayUser>();
    ASSERT_TRUE(user_->Made());
  }

  TSFTPSettings UserSettings(const std::string& password) const {
    TSFTPSettings settings = Settings();
    settings.User = user_->Name();
    settings.Password = password;
    settings.KeyFile.clear();
    return settings;
  }

  std::unique_ptr<testsupport::ThrowawayUser> user_;
};

// A password logs in, and "~/" is the user's home; a wrong one is refused once, and the error
// names the way tried without the password. A file named "~" is a name like any other.
TEST_F(SftpUserTest, APasswordLogsInToTheHome) {
  WriteBytes(Local("a.txt"), "a");
  TSyncFTPReport report;
  const std::string wrong = "Wr0ng-password";
  EXPECT_FALSE(SyncSFTP(local_.Folder(), "~/b/", UserSettings(wrong), policy_, &log_, &report));
  EXPECT_EQ(report.FailedAttempts, 1);
  EXPECT_NE(report.LastError.find("The server refused the log-in of " + user_->Name() +
                                  " with the password."),
            std::string::npos)
      << report.LastError;
  EXPECT_EQ(log_.Text().find(wrong), std::string::npos);
  ASSERT_TRUE(SyncSFTP(local_.Folder(), "~/b/", UserSettings(testsupport::ThrowawayUser::kPassword),
                       policy_, &log_, &report))
      << report.LastError;
  EXPECT_EQ(ReadBytes(user_->Home() + "b/a.txt"), "a");
  EXPECT_EQ(log_.Text().find(testsupport::ThrowawayUser::kPassword), std::string::npos);
  // The home itself, with a file named "~" in it: a name, not the home.
  WriteBytes(Local("~"), "tilde");
  for (const char* home : {"~", "~/"}) {
    SCOPED_TRACE(home);
    fs::remove(user_->Home() + "~");
    EXPECT_TRUE(SyncSFTP(local_.Folder(), home, UserSettings(testsupport::ThrowawayUser::kPassword),
                         policy_, &log_, &report))
        << report.LastError;
    EXPECT_EQ(ReadBytes(user_->Home() + "~"), "tilde");
    EXPECT_EQ(ReadBytes(user_->Home() + "a.txt"), "a");
  }
}

// A server that refuses to write the new copy, or to move the old one aside, ends the Copy with
// the old copy whole under its name and nothing of ours left behind.
TEST_F(SftpUserTest, ARefusedStepKeepsTheOldCopy) {
  struct Case {
    const char* folder;
    const char* mode;  // of the folder, which root owns, as it owns the old copy
    int attempts;
    const char* says;
  };
  const Case cases[] = {
      {"readonly", "0755", 2, "Permission denied"},
      {"sticky", "1777", 1, "the old copy of s.txt stays"},
  };
  WriteBytes(Local("s.txt"), "the new copy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = user_->Home() + c.folder + "/";
    fs::create_directories(folder);
    WriteBytes(folder + "s.txt", "old");
    SetModified(folder + "s.txt", testsupport::UnixNow() - 100000);
    ASSERT_EQ(std::system(("chmod " + std::string(c.mode) + " '" + folder + "'").c_str()), 0);
    TSyncFTPReport report;
    EXPECT_FALSE(SyncSFTP(local_.Folder(), std::string("~/") + c.folder + "/",
                          UserSettings(testsupport::ThrowawayUser::kPassword), policy_, &log_,
                          &report));
    EXPECT_EQ(report.FailedAttempts, c.attempts) << log_.Text();
    EXPECT_NE(report.LastError.find(c.says), std::string::npos) << report.LastError;
    EXPECT_EQ(ReadBytes(folder + "s.txt"), "old");
    for (const auto& e : fs::directory_iterator(folder)) {
      EXPECT_EQ(e.path().filename().string(), "s.txt");
    }
  }
}

// A mount that ends with the test's scope.
class ScopedMount {
 public:
  explicit ScopedMount(const std::string& options, const std::string& folder) : folder_(folder) {
    mounted_ =
        std::system(("mount -t tmpfs -o " + options + " tmpfs '" + folder + "'").c_str()) == 0;
  }
  ~ScopedMount() {
    if (mounted_) std::system(("umount '" + folder_ + "'").c_str());
  }
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

// A server whose disk fills up during an upload keeps the old copy whole, is left with nothing of
// ours, and the error says what the server answered.
TEST_F(SftpUserTest, AFullDiskKeepsTheOldCopy) {
  const std::string folder = user_->Home() + "full/";
  fs::create_directories(folder);
  const ScopedMount disk("size=1m,mode=0777", folder);
  ASSERT_TRUE(disk.Mounted());
  WriteBytes(folder + "big.bin", "the old copy");
  SetModified(folder + "big.bin", testsupport::UnixNow() - 100000);
  ASSERT_EQ(std::system(("chmod 0666 '" + folder + "big.bin'").c_str()), 0);
  WriteBytes(Local("big.bin"), testsupport::RandomBytes(4 << 20));
  TSyncFTPReport report;
  EXPECT_FALSE(SyncSFTP(local_.Folder(), "~/full/",
                        UserSettings(testsupport::ThrowawayUser::kPassword), policy_, &log_,
                        &report));
  EXPECT_NE(report.LastError.find("a full disk or a quota on the server"), std::string::npos)
      << report.LastError;
  EXPECT_EQ(ReadBytes(folder + "big.bin"), "the old copy");
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_EQ(e.path().filename().string(), "big.bin");
  }
}

}  // namespace

namespace {

// A folder on the server under the name of a local file is never taken for an old copy: it is
// neither moved aside nor replaced, and the Copy says so.
TEST_F(SftpTest, AFolderUnderAFilesNameStays) {
  fs::create_directories(Served("x.7z"));
  WriteBytes(Served("x.7z/inside.txt"), "someone's");
  WriteBytes(Local("x.7z"), "archive");
  TSyncFTPReport report;
  EXPECT_FALSE(Sync(Settings(), report));
  EXPECT_NE(report.LastError.find("the old copy of x.7z stays"), std::string::npos)
      << report.LastError;
  EXPECT_EQ(ReadBytes(Served("x.7z/inside.txt")), "someone's");
  EXPECT_TRUE(Leftovers().empty());
}

}  // namespace

namespace {

// The home's process variable for a while; the old value comes back with the object.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string* home) {
    had_ = platform::GetEnv("HOME", saved_);
    if (home != nullptr) {
      platform::SetEnv("HOME", *home);
    } else {
      platform::UnsetEnv("HOME");
    }
  }
  ~ScopedHome() {
    if (had_) {
      platform::SetEnv("HOME", saved_);
    } else {
      platform::UnsetEnv("HOME");
    }
  }
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

// Without SSH settings the files of ~/.ssh serve: known_hosts, then id_ed25519 or id_ecdsa, never
// id_rsa. Without a home there is no known_hosts file, and the Copy fails once.
TEST_F(SftpTest, TheHomesSshFilesServeWithoutSettings) {
  const std::string home = keys_.Folder() + "home";
  struct Case {
    const char* what;
    bool hasHome;
    std::vector<std::string> keys;  // copies of the server's user key in ~/.ssh
    const char* says;               // empty: the upload goes through
  };
  const Case cases[] = {
      {"no home", false, {"id_ed25519"}, "there is no home folder for ~/.ssh/known_hosts"},
      {"an RSA name only", true, {"id_rsa"}, "neither ~/.ssh/id_ed25519 nor ~/.ssh/id_ecdsa"},
      {"ecdsa", true, {"id_ecdsa"}, ""},
      {"ed25519", true, {"id_ed25519"}, ""},
  };
  WriteBytes(Local("a.txt"), "a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home);
    fs::remove_all(Served(""));
    fs::create_directories(home + "/.ssh");
    WriteBytes(home + "/.ssh/known_hosts", server_->KnownHostsLine());
    for (const std::string& key : c.keys) fs::copy_file(server_->UserKey(), home + "/.ssh/" + key);
    const ScopedHome scoped(c.hasHome ? &home : nullptr);
    TSFTPSettings settings = Settings();
    settings.KnownHosts.clear();
    settings.KeyFile.clear();
    TSyncFTPReport report;
    EXPECT_EQ(Sync(settings, report), *c.says == 0) << report.LastError;
    EXPECT_EQ(report.FailedAttempts, *c.says == 0 ? 0 : 1);
    EXPECT_NE(report.LastError.find(c.says), std::string::npos) << report.LastError;
    EXPECT_EQ(fs::exists(Served("a.txt")), *c.says == 0);
    EXPECT_EQ(ReadBytes(home + "/.ssh/known_hosts"), server_->KnownHostsLine());
  }
}

}  // namespace
