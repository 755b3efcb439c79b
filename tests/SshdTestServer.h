// A private OpenSSH sshd on 127.0.0.1 for the SFTP tests (Debian's openssh-server), started in the
// foreground as "sshd -D -e -f <config>" on a free port with a configuration, a throw-away host
// key and a throw-away user key of its own; it serves SFTP only (internal-sftp). It runs under
// timeout(1), so it never outlives its limit, and the destructor stops it. A throw-away system
// user (root only) lets tests log in with a password and meet permissions that bind.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace testsupport {

// Runs a shell command; its first line of output.
inline std::string ShellLine(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  char buffer[4096];
  std::string line;
  if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) line = buffer;
  pclose(pipe);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

inline bool RunningAsRoot() {
  return !OnWindows() && ShellLine("id -u") == "0";
}

class SshdTestServer {
 public:
  // Why no server can run here, or empty. Under Windows SFTP waits for a libcurl with SSH.
  static std::string Unavailable() {
    if (OnWindows()) {
      return "SFTP on Windows is later work: the Windows libcurl has no SSH";
    }
    if (std::system("test -x /usr/sbin/sshd && command -v ssh-keygen >/dev/null") != 0) {
      return "openssh-server is not installed (scripts/deps.sh)";
    }
    return "";
  }

  SshdTestServer() {
    port_ = FreeLocalPort();
    // sshd checks its privilege separation folder even in the foreground; the package makes it
    // only when its service starts.
    if (RunningAsRoot()) std::system("mkdir -p -m 0755 /run/sshd");
    if (!MakeKey(dir_.Path("host_key"), "") || !MakeKey(dir_.Path("user_key"), "")) return;
    Authorize(dir_.Path("user_key"));
    WriteBytes(dir_.Path("sshd_config"), Config());
    Start();
  }
  ~SshdTestServer() { Stop(); }
  SshdTestServer(const SshdTestServer&) = delete;
  SshdTestServer& operator=(const SshdTestServer&) = delete;

  bool Running() const { return running_; }
  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The user key that the server lets in, without a passphrase.
  std::string UserKey() const { return dir_.Path("user_key"); }
  // A known_hosts line for this server's host key.
  std::string KnownHostsLine() const { return KnownHostsLineFor(dir_.Path("host_key.pub")); }
  // The same host with another key, as after the server's key was changed.
  std::string OtherKnownHostsLine() {
    const std::string other = dir_.Path("other_key");
    if (!std::filesystem::exists(other)) MakeKey(other, "");
    return KnownHostsLineFor(other + ".pub");
  }
  // The host key's fingerprint as ssh-keygen shows it ("SHA256:...").
  std::string Fingerprint() const {
    return ShellLine("ssh-keygen -l -E sha256 -f '" + dir_.Path("host_key.pub") +
                     "' | cut -d' ' -f2");
  }
  // Makes another user key with passphrase (empty: none) that the server lets in; its path.
  std::string AddUserKey(const std::string& name, const std::string& passphrase) {
    const std::string key = dir_.Path(name);
    if (!MakeKey(key, passphrase)) return {};
    Authorize(key);
    return key;
  }
  std::string Log() const { return ReadBytes(dir_.Path("out")); }

  // Ends the daemon and every session it serves at once, as a crash or a power cut would.
  void Kill() { Signal("KILL"); }
  void Stop() { Signal("TERM"); }
  // Starts the daemon again on the same port with the same keys.
  bool Restart() {
    Stop();
    Start();
    return running_;
  }

 private:
  static bool MakeKey(const std::string& path, const std::string& passphrase) {
    return std::system(("ssh-keygen -q -t ed25519 -N '" + passphrase + "' -C quorvel-test -f '" +
                        path + "' </dev/null >/dev/null 2>&1")
                           .c_str()) == 0;
  }

  std::string KnownHostsLineFor(const std::string& publicKey) const {
    const std::string key = ReadBytes(publicKey);
    const size_t end = key.find(' ', key.find(' ') + 1);
    return "[127.0.0.1]:" + std::to_string(port_) + " " + key.substr(0, end) + "\n";
  }

  void Authorize(const std::string& key) const {
    const std::string keys = ReadBytes(dir_.Path("authorized_keys"));
    WriteBytes(dir_.Path("authorized_keys"), keys + ReadBytes(key + ".pub"));
  }

  std::string Config() const {
    return "Port " + std::to_string(port_) +
           "\nListenAddress 127.0.0.1\n"
           "HostKey " + dir_.Path("host_key") +
           "\nPidFile " + dir_.Path("sshd.pid") +
           "\nAuthorizedKeysFile " + dir_.Path("authorized_keys") +
           "\nStrictModes no\nUsePAM no\nPasswordAuthentication yes\n"
           "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
           "MaxStartups 100\nMaxSessions 100\nLogLevel VERBOSE\n"
           "Subsystem sftp internal-sftp\n";
  }

  void Start() {
    const std::string command = "exec timeout -s TERM 600 /usr/sbin/sshd -D -e -f '" +
                                dir_.Path("sshd_config") + "' >'" + dir_.Path("out") + "' 2>&1";
    WriteBytes(dir_.Path("out"), "");
    pipe_ = popen(command.c_str(), "w");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pipe_ != nullptr && std::chrono::steady_clock::now() < deadline) {
      const std::string log = Log();
      if (log.find("Server listening on") != std::string::npos) {
        running_ = true;
        return;
      }
      if (log.find("fatal") != std::string::npos || log.find("Missing") != std::string::npos) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // The daemon's sessions are its descendants (a monitor per connection, and under it the
  // process that serves SFTP); all of them, found first, get the signal at once, by their ids.
  void Signal(const std::string& signal) {
    if (pipe_ == nullptr) return;
    const std::string pid = ShellLine("cat '" + dir_.Path("sshd.pid") + "' 2>/dev/null");
    if (!pid.empty()) {
      const std::string tree = "all=" + pid + "; level=" + pid +
                               "; while [ -n \"$level\" ]; do level=$(for p in $level; do "
                               "pgrep -P $p; done); all=\"$all $level\"; done; kill -" +
                               signal + " $all 2>/dev/null";
      std::system(tree.c_str());
    }
    pclose(pipe_);
    pipe_ = nullptr;
    running_ = false;
  }

  ScopedTempDir dir_;
  int port_ = 0;
  std::FILE* pipe_ = nullptr;
  bool running_ = false;
};

// A system user that exists while the object lives (root only), with a password and a home of
// its own: a password log-in, and folders whose permissions bind (root ignores them).
class ThrowawayUser {
 public:
  static constexpr const char* kPassword = "Thr0waway-sftp";

  ThrowawayUser() {
    name_ = "qsftp" + std::to_string(std::random_device()() % 100000);
    const std::string home = home_.Folder();
    const std::string make = "(id -u " + name_ + " >/dev/null 2>&1 || useradd -M -d '" + home +
                             "' -s /bin/sh " + name_ + " >/dev/null 2>&1) && echo '" + name_ +
                             ":" + kPassword +
                             "' | chpasswd && chown " + name_ + " '" + home + "'";
    // Tests that run at once each make a user; useradd gives up while another holds the lock
    // on /etc/passwd.
    for (int i = 0; i < 50 && !made_; ++i) {
      made_ = std::system(make.c_str()) == 0;
      if (!made_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~ThrowawayUser() {
    if (RunningAsRoot()) std::system(("userdel " + name_ + " >/dev/null 2>&1").c_str());
  }
  ThrowawayUser(const ThrowawayUser&) = delete;
  ThrowawayUser& operator=(const ThrowawayUser&) = delete;

  bool Made() const { return made_; }
  const std::string& Name() const { return name_; }
  // The user's home, owned by the user; ends with a separator.
  std::string Home() const { return home_.Folder(); }

 private:
  ScopedTempDir home_;
  std::string name_;
  bool made_ = false;
};

}  // namespace testsupport
