// One SFTP connection over the system's SSH-capable curl, kept open between requests. The
// server's host key is always checked against a known_hosts file that this layer never writes:
// an unknown, changed or "@revoked" key fails the connection with the key's type and SHA-256
// fingerprint.
// Paths are absolute ("/srv/backup/a.7z") or start with "~/" for the log-in user's home. The
// password and the key's passphrase travel only as log-in data, never in an address or a message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FtpTransport.h"

namespace platform {

enum class SftpFailure : uint8_t {
  None,
  Connection,   // no connection, time-out, broken connection
  HostKey,      // the host key is unknown or differs from the known one
  Login,        // the server refused every way of logging in that was tried
  Refused,      // the server refused the step (permission, a rename over a file, disk full)
  Missing,      // the path does not exist
  LocalFile,    // a local file could not be read
  Cancelled,    // CancelFtpTransfers or Interrupt stopped it
  Unavailable,  // no SFTP in this build's library, or no usable known_hosts path
};

struct SftpResult {
  SftpFailure Failure = SftpFailure::None;
  std::string Text;  // the library's or the server's description, or ours
  bool Ok() const { return Failure == SftpFailure::None; }
};

struct SftpEndpoint {
  std::string HostName;  // a name or an address; IPv6 without brackets
  uint16_t Port = 22;
  std::string User;
  std::string Password;  // empty: log in with a key
  // The private keys tried in turn when there is no password; each must exist.
  std::vector<std::string> KeyFiles;
  std::string KeyPassphrase;
  // The known_hosts file the host key must be in (a missing file knows no host); never empty.
  std::string KnownHostsFile;
  FtpLimits Limits;
};

// A file's size and modification time (seconds since 1970, UTC) as the server states them.
struct SftpFileInfo {
  int64_t Size = -1;
  int64_t ModifiedUnix = 0;
};

// An entry of a folder: a regular file or a folder (links and others are left out).
struct SftpEntry {
  std::string Name;
  bool IsFolder = false;
};

class SftpSession {
 public:
  SftpSession();
  ~SftpSession();
  SftpSession(const SftpSession&) = delete;
  SftpSession& operator=(const SftpSession&) = delete;

  // Connects, checks the host key and logs in: with the password, else with each key in turn
  // until the server takes one. A refused log-in names what was tried.
  SftpResult Open(const SftpEndpoint& endpoint);
  bool IsOpen() const;
  // The files and folders of folder (a path ending in "/").
  SftpResult List(const std::string& folder, std::vector<SftpEntry>& entries);
  // One path's size and time; Missing when it does not exist.
  SftpResult Stat(const std::string& path, SftpFileInfo& info);
  // Writes localFile to remotePath, replacing a file of that name.
  SftpResult Store(const std::string& localFile, const std::string& remotePath);
  // Server-side steps. Rename never replaces an existing file on OpenSSH's server.
  SftpResult Rename(const std::string& from, const std::string& to);
  SftpResult Delete(const std::string& path);
  SftpResult MakeFolder(const std::string& path);
  SftpResult SetModified(const std::string& path, int64_t unixSeconds);
  void Close();
  // From another thread: ends the request running now and every later one as Cancelled, for
  // good.
  void Interrupt();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The OpenSSH form of a host key's fingerprint: "SHA256:" and the base64 of the SHA-256 of the
// key's wire form, without padding. Empty when no digest could be made.
std::string SshFingerprint(const std::string& keyBlob);

}  // namespace platform
