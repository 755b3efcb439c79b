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
  Connection,      // no connection, time-out, broken connection, TLS failure
  ServerReply,     // the server answered with an error reply (4xx or 5xx)
  LocalFile,       // a local file could not be read or written
  DataConnection,  // the data connection could not be set up in the mode asked for
  Cancelled,       // CancelFtpTransfers stopped it
  Unavailable,     // the FTP library cannot be loaded: no later attempt can do better
};

struct FtpResult {
  FtpFailure Failure = FtpFailure::None;
  int ReplyCode = 0;  // the server's reply code for ServerReply failures
  std::string Text;   // the server's reply line or the library's description
  bool Ok() const { return Failure == FtpFailure::None; }
};

// How long the parts of a session may take. The defaults let real slow links through: a 64 kbit/s
// line moves 8 KB/s, eight times the floor.
struct FtpLimits {
  int TimeoutMs = 30000;  // connecting, and waiting for each reply of the server
  // Listings and transfers that move fewer bytes per second than FloorBytesPerSecond over
  // FloorSeconds fail.
  int64_t FloorBytesPerSecond = 1024;
  int FloorSeconds = 60;
  // The whole of one command, however the server keeps it going (a reply trickled byte by byte,
  // endless preliminary replies); a listing gets ListingLimitMs, a transfer CommandLimitMs plus
  // its size at the floor speed.
  int CommandLimitMs = 120000;
  int ListingLimitMs = 600000;
};

struct FtpEndpoint {
  std::string HostName;  // a name or an address; IPv6 without brackets
  uint16_t Port = 21;
  std::string User;
  std::string Password;
  bool Tls = false;      // explicit TLS (AUTH TLS) for control and data, certificates checked
  std::string CAFile;    // PEM file of trusted certificates; empty: the system's store
  bool Passive = false;  // data connections from client to server instead of back
  FtpLimits Limits;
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
  // The server's feature lines from FEAT ("SIZE", "HASH SHA-256*;MD5"), upper case, one per line.
  const std::string& Features() const;
  // Sends one command line without CR LF, e.g. "CWD /backup"; an error reply is a failure. The
  // result carries the last reply line and its code also on success. replyLimitMs > 0 bounds the
  // reply (and the whole command) instead of the session's limits, for a command the server needs
  // long for (a checksum of a large file).
  FtpResult Command(const std::string& command, int replyLimitMs = 0);
  // The listing of folder: MLSD when mlsd is true, LIST otherwise; raw text into listing.
  FtpResult List(const std::string& folder, bool mlsd, std::string& listing);
  // The LIST reply for one path alone, given as the argument of LIST as it stands.
  FtpResult ListPath(const std::string& path, std::string& listing);
  // The MLST reply for one path: its fact line, facts and name as the server wrote them.
  FtpResult Facts(const std::string& path, std::string& factLine);
  // The STAT reply for one path: the lines of a LIST of that path, sent on the control
  // connection (no data connection needed).
  FtpResult Status(const std::string& path, std::string& listing);
  // Binary transfers. Retrieve replaces localFile only once the whole file has arrived; its time
  // limit counts expectedSize bytes (the listed size).
  FtpResult Store(const std::string& localFile, const std::string& remotePath);
  FtpResult StoreBytes(const std::string& bytes, const std::string& remotePath);
  FtpResult Retrieve(const std::string& remotePath, const std::string& localFile,
                     int64_t expectedSize);
  // Data connections of later requests: passive or active.
  void SetPassive(bool passive);
  // Says QUIT and closes the connection.
  void Close();
  // From another thread: ends the request running now (connecting, waiting for a reply) and
  // every later one as Cancelled, for good. For a connection that is no longer needed.
  void Interrupt();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Stops the transfers and commands of every session at once (they fail as Cancelled) until
// ClearFtpCancel; safe to call from any thread.
void CancelFtpTransfers();
void ClearFtpCancel();
bool FtpCancelRequested();

// Process-wide set-up and release of the FTP library; once, before and after any session. The
// library itself is loaded by the first session that needs it.
void InitFtpTransport();
void ShutDownFtpTransport();

}  // namespace platform
