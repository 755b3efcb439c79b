// A real ProFTPD on 127.0.0.1 for the tests (Debian's proftpd-basic), started in the foreground
// as "proftpd -n -c <config>" on a free port, with a virtual user whose home is the served
// folder, offering checksums (mod_digest, part of proftpd-core) unless told not to. It must run as root (it changes to the user's id and into the served folder); tests
// skip it where it cannot. It runs under timeout(1), so it never outlives its limit, and the
// destructor stops it.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace testsupport {

class ProftpdServer {
 public:
  struct Options {
    std::string Root;         // the folder served as "/"
    bool Facts = true;        // offer MLSD and MLST
    bool TimesGMT = true;     // LIST times in UTC; else in the server's local time
    std::string TimeZone;     // TZ of the server process
    bool RefusePort = false;  // refuse active data connections (PORT, EPRT)
    bool Checksums = true;    // mod_digest: HASH, XSHA256, XMD5 (and others) offered in FEAT
    int MaxSeconds = 300;
  };
  static constexpr const char* kUser = "tester";
  static constexpr const char* kPassword = "Pr0ftpd-secret";
  // The virtual user's ids: nobody's, which owns the served folder while the server runs.
  static constexpr int kUid = 65534;

  // Why no server can run here, or empty.
  static std::string Unavailable() {
    if (OnWindows()) {
      return "ProFTPD is started and configured by shell commands as root on Linux; under Wine "
             "the servers of the tests are pyftpdlib's, started through the launcher";
    }
    if (std::system("test \"$(id -u)\" = 0") != 0) return "ProFTPD tests need root";
    if (std::system("command -v proftpd >/dev/null && command -v ftpasswd >/dev/null") != 0) {
      return "proftpd-basic is not installed (scripts/deps.sh)";
    }
    return "";
  }

  explicit ProftpdServer(const Options& options) : root_(options.Root) {
    port_ = FreeLocalPort();
    GiveRootToUser();
    const std::string passwd = dir_.Path("passwd");
    const std::string makeUser =
        "echo '" + std::string(kPassword) + "' | ftpasswd --passwd --stdin --file='" + passwd +
        "' --name=" + kUser + " --uid=" + std::to_string(kUid) + " --gid=" + std::to_string(kUid) +
        " --home='" + root_ + "' --shell=/bin/false >/dev/null 2>&1";
    if (std::system(makeUser.c_str()) != 0) return;
    WriteBytes(dir_.Path("proftpd.conf"), Config(options, passwd));
    std::string command = "exec timeout -s TERM " + std::to_string(options.MaxSeconds) + " ";
    if (!options.TimeZone.empty()) command = "TZ='" + options.TimeZone + "' " + command;
    command += "proftpd -n -c '" + dir_.Path("proftpd.conf") + "' >'" + dir_.Path("out") + "' 2>&1";
    pipe_ = popen(command.c_str(), "w");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pipe_ != nullptr && std::chrono::steady_clock::now() < deadline) {
      const std::string log = Log();
      if (log.find("fatal:") != std::string::npos) return;
      if (log.find("STARTUP") != std::string::npos) {
        running_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  ~ProftpdServer() { Stop(); }
  ProftpdServer(const ProftpdServer&) = delete;
  ProftpdServer& operator=(const ProftpdServer&) = delete;

  void Stop() {
    if (pipe_ == nullptr) return;
    const std::string pid = ReadBytes(dir_.Path("proftpd.pid"));
    if (!pid.empty()) std::system(("kill -TERM " + pid.substr(0, pid.find('\n'))).c_str());
    pclose(pipe_);
    pipe_ = nullptr;
    running_ = false;
  }

  bool Running() const { return running_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The commands the server received ("<- COMMAND argument", passwords hidden), and its own log.
  std::string Log() const {
    return ReadBytes(dir_.Path("commands.log")) + ReadBytes(dir_.Path("system.log")) +
           ReadBytes(dir_.Path("out"));
  }
  // Hands what the test wrote into the served folder to the server's user.
  void GiveRootToUser() const {
    std::system(
        ("chown -R " + std::to_string(kUid) + ":" + std::to_string(kUid) + " '" + root_ + "'")
            .c_str());
  }

 private:
  std::string Config(const Options& options, const std::string& passwd) const {
    const std::string dir = dir_.Folder();
    std::string config =
        "ServerType standalone\n"
        "DefaultAddress 127.0.0.1\n"
        "SocketBindTight on\n"
        "Port " +
        std::to_string(port_) +
        "\n"
        "PassivePorts 49152 65534\n"
        "User nobody\nGroup nogroup\n"
        "PidFile " +
        dir +
        "proftpd.pid\n"
        "ScoreboardFile " +
        dir +
        "proftpd.scoreboard\n"
        "DelayTable " +
        dir +
        "proftpd.delay\n"
        "SystemLog " +
        dir +
        "system.log\n"
        "TransferLog " +
        dir +
        "xfer.log\n"
        "LogFormat commands \"<- %r\"\n"
        "ExtendedLog " +
        dir +
        "commands.log ALL commands\n"
        "WtmpLog off\nUseReverseDNS off\n"
        "AuthPAM off\nAuthOrder mod_auth_file.c\n"
        "AuthUserFile " +
        passwd +
        "\n"
        "RequireValidShell off\n"
        "DefaultRoot ~\n"
        "AllowOverwrite on\n"
        "TimesGMT " +
        (options.TimesGMT ? "on" : "off") +
        "\n"
        "<IfModule mod_facts.c>\nFactsAdvertise " +
        (options.Facts ? "on" : "off") +
        "\n</IfModule>\n"
        "<IfModule mod_delay.c>\nDelayEngine off\n</IfModule>\n";
    if (options.RefusePort) config += "<Limit PORT EPRT>\nDenyAll\n</Limit>\n";
    // Debian builds mod_digest as a shared module that only its own configuration loads. Its
    // cache could answer for an earlier file of the same name: every checksum is computed.
    if (options.Checksums) {
      config +=
          "<IfModule !mod_digest.c>\nLoadModule mod_digest.c\n</IfModule>\n"
          "<IfModule mod_digest.c>\nDigestEngine on\nDigestCache off\n</IfModule>\n";
    }
    return config;
  }

  std::string root_;
  ScopedTempDir dir_;
  std::FILE* pipe_ = nullptr;
  int port_ = 0;
  bool running_ = false;
};

}  // namespace testsupport
