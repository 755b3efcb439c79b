// A real FTP server on 127.0.0.1 for the tests: tests/ftp_server.py (pyftpdlib) started on a
// free port with a user, a password and a root folder. The server reads its standard input
// from a pipe held here and ends when the pipe closes, so it stops with this object (or with
// the test process, should that die) and never runs longer than its time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace testsupport {

class FtpTestServer {
 public:
  struct Options {
    std::string Root;  // the folder served as "/"
    std::string User = "tester";
    std::string Password = "secret";
    std::string TlsCert;          // a PEM with certificate and key: explicit TLS required
    int64_t DropUploadAfter = 0;  // cut the first upload that passes this many bytes
    bool LocalTimes = false;      // LIST in the server's local time (MLSD stays UTC)
    std::string TimeZone;         // TZ of the server process
    bool NoMLSD = false;          // offer LIST only
    bool Silent = false;          // accept connections, never answer
    bool RefusePort = false;      // refuse active data connections (PORT, EPRT)
    bool NoRenameOver = false;    // refuse to rename over an existing file
    bool NoDelete = false;        // the user may not delete files
    int64_t ShortStore = 0;       // keep this many bytes of the first upload, report it whole
    int64_t ReadLimit = 0;        // read uploads at this many bytes per second at most
    // A hand-made misbehaving server instead: "slow-listing" (listings at Rate bytes per
    // second, forever), "flood" (LIST answered by endless preliminary reply lines) or
    // "trickle-reply" (the reply to CWD trickled forever).
    std::string Misbehave;
    double Rate = 5;
    int MaxSeconds = 300;
  };

  explicit FtpTestServer(const Options& options) {
    const std::string portFile = dir_.Path("port");
    std::string command = "exec " + Python() + " " + Quote(Script()) + " --root " +
                          Quote(options.Root) + " --user " + Quote(options.User) + " --password " +
                          Quote(options.Password) + " --port-file " + Quote(portFile) + " --log " +
                          Quote(dir_.Path("log")) + " --max-seconds " +
                          std::to_string(options.MaxSeconds);
    if (!options.TlsCert.empty()) command += " --tls-cert " + Quote(options.TlsCert);
    if (options.DropUploadAfter > 0) {
      command += " --drop-upload-after " + std::to_string(options.DropUploadAfter);
    }
    if (options.LocalTimes) command += " --local-times";
    if (!options.TimeZone.empty()) command += " --timezone " + Quote(options.TimeZone);
    if (options.NoMLSD) command += " --no-mlsd";
    if (options.Silent) command += " --silent";
    if (options.RefusePort) command += " --refuse-port";
    if (options.NoRenameOver) command += " --no-rename-over";
    if (options.NoDelete) command += " --no-delete";
    if (options.ShortStore > 0) command += " --short-store " + std::to_string(options.ShortStore);
    if (options.ReadLimit > 0) command += " --read-limit " + std::to_string(options.ReadLimit);
    if (!options.Misbehave.empty()) {
      command += " --misbehave " + options.Misbehave + " --rate " + std::to_string(options.Rate);
    }
    pipe_ = popen(command.c_str(), "w");
    if (pipe_ == nullptr) return;
    // The port file appears once the server accepts connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = ReadBytes(portFile);
      if (!text.empty()) {
        port_ = std::stoi(text);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  ~FtpTestServer() { Stop(); }
  FtpTestServer(const FtpTestServer&) = delete;
  FtpTestServer& operator=(const FtpTestServer&) = delete;

  // Closing the server's input ends it; pclose waits until it has gone.
  void Stop() {
    if (pipe_ != nullptr) pclose(pipe_);
    pipe_ = nullptr;
  }

  bool Running() const { return pipe_ != nullptr && port_ > 0; }
  int Port() const { return port_; }
  // "127.0.0.1:port", as an FTP address gives the host.
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The server's log of commands and replies, for failure messages.
  std::string Log() const { return ReadBytes(dir_.Path("log")); }

  // Writes a throw-away self-signed certificate for 127.0.0.1 and its key to path.
  static bool MakeCertificate(const std::string& path) {
    const std::string command =
        Python() + " " + Quote(Script()) + " --make-cert " + Quote(path) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
  }

 private:
  // Debian's interpreter: the one first on PATH may not see Debian's python3-pyftpdlib.
  static std::string Python() { return "/usr/bin/python3"; }
  static std::string Script() { return std::string(QUORVEL_SOURCE_DIR) + "/tests/ftp_server.py"; }

  static std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
      if (c == '\'') {
        quoted += "'\\''";
      } else {
        quoted += c;
      }
    }
    return quoted + "'";
  }

  ScopedTempDir dir_;
  std::FILE* pipe_ = nullptr;
  int port_ = 0;
};

}  // namespace testsupport
