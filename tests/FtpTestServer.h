// A real FTP server on 127.0.0.1 for the tests: tests/ftp_server.py (pyftpdlib) started on a
// free port with a user, a password and a root folder. The server reads its standard input
// from a pipe held here and ends when the pipe closes, so it stops with this object (or with
// the test process, should that die) and never runs longer than its time limit. Under Wine the
// server runs on the Linux side: tests/ftp_launcher.py starts it on a request file in the spool
// folder named by QUORVEL_FTP_SPOOL and ends it when the file is removed.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Environment.h"
#include "platform/Process.h"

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
    // Faults of servers in the field (tests/ftp_server.py has the details):
    std::string RefuseRnto;            // RNTO answered 550 "always" or over an "existing" file
    std::vector<std::string> Refuse;   // commands refused entirely (RNFR, RNTO, DELE, ...)
    int RefuseCode = 550;              // the reply code of those refusals
    double ShortRate = 0;              // share of uploads cut short and still reported whole
    int64_t SizeOffset = 0;            // added to every file size the server reports
    double ReplyDelay = 0;             // seconds before every reply
    bool SerialReplies = false;        // one connection at a time takes its ReplyDelay
    int FutureYears = 0;               // file times reported this many years ahead
    std::string Checksums;             // offered in FEAT: a list of HASH, XSHA256, XMD5
    bool WrongChecksum = false;        // checksums answered wrongly
    std::string Plant;                 // folder below Root that gets look-alike user files
    std::vector<std::string> PlantBeside;  // real names that get look-alikes there too
    int Seed = 0;                      // seed of the server's random choices (ShortRate)
    int MaxConnections = 0;            // 421 to connections beyond this many at once
    bool OneLoop = false;              // every client served from one loop (pyftpdlib's stock)
    int ExtraAfter = 0;                // connections beyond this many at once get Extra:
    std::string Extra;                 // "no-greeting", "mute" (after the log-in), "login-530"
    bool FoldCase = false;             // names that differ only in case are one file
    double IdleTimeout = 0;            // 421 and close after so many seconds without a command
    // A hand-made misbehaving server instead: "slow-listing" (listings at Rate bytes per
    // second, forever), "flood" (LIST answered by endless preliminary reply lines) or
    // "trickle-reply" (the reply to CWD trickled forever).
    std::string Misbehave;
    double Rate = 5;
    int MaxSeconds = 300;
  };

  explicit FtpTestServer(const Options& options) {
    const std::string portFile = dir_.Path("port");
    std::vector<std::string> args = {
        "--root",     options.Root,     "--user",        options.User,
        "--password", options.Password, "--port-file",   portFile,
        "--log",      dir_.Path("log"), "--max-seconds", std::to_string(options.MaxSeconds)};
    if (!options.TlsCert.empty()) args.insert(args.end(), {"--tls-cert", options.TlsCert});
    if (options.DropUploadAfter > 0) {
      args.insert(args.end(), {"--drop-upload-after", std::to_string(options.DropUploadAfter)});
    }
    if (options.LocalTimes) args.push_back("--local-times");
    if (!options.TimeZone.empty()) args.insert(args.end(), {"--timezone", options.TimeZone});
    if (options.NoMLSD) args.push_back("--no-mlsd");
    if (options.Silent) args.push_back("--silent");
    if (options.RefusePort) args.push_back("--refuse-port");
    if (options.NoRenameOver) args.push_back("--no-rename-over");
    if (options.NoDelete) args.push_back("--no-delete");
    if (options.ShortStore > 0) {
      args.insert(args.end(), {"--short-store", std::to_string(options.ShortStore)});
    }
    if (options.ReadLimit > 0) {
      args.insert(args.end(), {"--read-limit", std::to_string(options.ReadLimit)});
    }
    AddFaults(options, args);
    if (!options.Misbehave.empty()) {
      args.insert(args.end(),
                  {"--misbehave", options.Misbehave, "--rate", std::to_string(options.Rate)});
    }
    if (!Launch(args)) return;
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
    if (!request_.empty()) {
      std::error_code ec;
      std::filesystem::remove(request_, ec);
      const std::string gone = request_.substr(0, request_.size() - 4) + ".gone";
      WaitForFile(gone, 20);
      std::filesystem::remove(gone, ec);
      request_.clear();
    }
  }

  bool Running() const { return (pipe_ != nullptr || !request_.empty()) && port_ > 0; }
  int Port() const { return port_; }
  // "127.0.0.1:port", as an FTP address gives the host.
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The server's log of commands and replies, for failure messages.
  std::string Log() const { return ReadBytes(dir_.Path("log")); }

  // Writes a throw-away self-signed certificate for localhost and 127.0.0.1 and its key to path.
  static bool MakeCertificate(const std::string& path) {
    const std::string spool = Spool();
    if (!spool.empty()) {
      const std::string request = spool + "cert-" + std::to_string(Counter()++) + ".req";
      WriteBytes(request + ".tmp", "--make-cert\n" + path + "\n");
      std::filesystem::rename(request + ".tmp", request);
      const bool made = WaitForFile(path, 60);
      std::error_code ec;
      std::filesystem::remove(request, ec);
      return made;
    }
    const std::string command =
        Python() + " " + Quote(Script()) + " --make-cert " + Quote(path) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && std::filesystem::exists(path);
  }

 private:
  static void AddFaults(const Options& options, std::vector<std::string>& args) {
    const auto add = [&args](const char* name, const std::string& value) {
      args.insert(args.end(), {name, value});
    };
    if (!options.RefuseRnto.empty()) add("--refuse-rnto", options.RefuseRnto);
    for (const std::string& command : options.Refuse) add("--refuse", command);
    if (!options.Refuse.empty()) add("--refuse-code", std::to_string(options.RefuseCode));
    if (options.ShortRate > 0) add("--short-rate", std::to_string(options.ShortRate));
    if (options.SizeOffset != 0) add("--size-offset", std::to_string(options.SizeOffset));
    if (options.ReplyDelay > 0) add("--reply-delay", std::to_string(options.ReplyDelay));
    if (options.SerialReplies) args.push_back("--serial-replies");
    if (options.FutureYears != 0) add("--future-years", std::to_string(options.FutureYears));
    if (!options.Checksums.empty()) add("--checksums", options.Checksums);
    if (options.WrongChecksum) args.push_back("--wrong-checksum");
    if (!options.Plant.empty()) add("--plant", options.Plant);
    for (const std::string& name : options.PlantBeside) add("--plant-beside", name);
    if (options.Seed != 0) add("--seed", std::to_string(options.Seed));
    if (options.MaxConnections > 0) add("--max-cons-per-ip", std::to_string(options.MaxConnections));
    if (options.OneLoop) args.push_back("--one-loop");
    if (options.ExtraAfter > 0) {
      add("--extra-cons-after", std::to_string(options.ExtraAfter));
      add("--extra-cons", options.Extra);
    }
    if (options.FoldCase) args.push_back("--fold-case");
    if (options.IdleTimeout > 0) add("--idle-timeout", std::to_string(options.IdleTimeout));
  }

  // The spool folder of the launcher, with its separator; empty when servers start here.
  static std::string Spool() {
    std::string spool;
    if (!platform::GetEnv("QUORVEL_FTP_SPOOL", spool) || spool.empty()) return {};
    return spool.back() == '\\' || spool.back() == '/' ? spool : spool + Sep();
  }

  static int& Counter() {
    static int counter = 0;
    return counter;
  }

  static bool WaitForFile(const std::string& path, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::filesystem::exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  bool Launch(const std::vector<std::string>& args) {
    const std::string spool = Spool();
    if (!spool.empty()) {
      std::string lines;
      for (const std::string& a : args) lines += a + "\n";
      request_ = spool + "server-" + std::to_string(platform::CurrentProcessId()) + "-" +
                 std::to_string(Counter()++) + ".req";
      WriteBytes(request_ + ".tmp", lines);
      std::filesystem::rename(request_ + ".tmp", request_);
      return true;
    }
    std::string command = "exec " + Python() + " " + Quote(Script());
    for (const std::string& a : args) command += " " + (a.starts_with("--") ? a : Quote(a));
    pipe_ = popen(command.c_str(), "w");
    return pipe_ != nullptr;
  }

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
  std::string request_;  // the launcher's request file, while the server runs there
  int port_ = 0;
};

}  // namespace testsupport
