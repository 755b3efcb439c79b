// One FTP control connection and its transfers, over the system's FTP library. This layer
// speaks the protocol; which folders and files to use is decided above it. Paths are absolute
// server paths ("/backup/weekly.7z"). The user name and password travel only as log-in data,
// never inside an address or a message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class FtpFailure : uint8_t {
  None,
  Connection,   // no connection, time-out, broken connection, TLS failure
  ServerReply,  // the server answered with an error reply (4xx or 5xx)
  LocalFile,    // a local file could not be read or written
};

struct FtpResult {
  FtpFailure Failure = FtpFailure::None;
  int ReplyCode = 0;  // the server's reply code for ServerReply failures
  std::string Text;   // the server's reply line or the library's description
  bool Ok() const { return Failure == FtpFailure::None; }
};

struct FtpEndpoint {
  std::string HostName;  // a name or an address; IPv6 without brackets
  uint16_t Port = 21;
  std::string User;
  std::string Password;
  bool Tls = false;       // explicit TLS (AUTH TLS) for control and data, certificates checked
  std::string CAFile;     // PEM file of trusted certificates; empty: the system's store
  bool Passive = false;   // data connections from client to server instead of back
  int TimeoutMs = 30000;  // connecting, each server reply, and a stalled transfer
};

class FtpSession {
 public:
  FtpSession();
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  // Connects, reads the greeting, logs in and asks for the server's features.
  FtpResult Open(const FtpEndpoint& endpoint);
  bool IsOpen() const;
  // Whether the server offers machine-readable listings (MLSD).
  bool OffersMLSD() const;
  // Sends one command line without CR LF, e.g. "CWD /backup"; an error reply is a failure.
  FtpResult Command(const std::string& command);
  // The listing of folder: MLSD when mlsd is true, LIST otherwise; raw text into listing.
  FtpResult List(const std::string& folder, bool mlsd, std::string& listing);
  // The MLST reply for one path: its fact line, facts and name as the server wrote them.
  FtpResult Facts(const std::string& path, std::string& factLine);
  // Binary transfers. Retrieve replaces localFile only once the whole file has arrived.
  FtpResult Store(const std::string& localFile, const std::string& remotePath);
  FtpResult Retrieve(const std::string& remotePath, const std::string& localFile);
  // Says QUIT and closes the connection.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Process-wide set-up and release of the FTP library; once, before and after any session. The
// library itself is loaded by the first session that needs it.
void InitFtpTransport();
void ShutDownFtpTransport();

}  // namespace platform
