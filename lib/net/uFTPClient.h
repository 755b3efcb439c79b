// The FTP client the folder synchronisation works with: connect and log in, change and make
// folders, list the current folder, put and get files in binary mode, disconnect. Failures
// are exceptions of the EFTPError family; EFTPReplyError is the server's refusal of a command
// (a 4xx or 5xx reply), which callers may treat apart from a connection that failed.
// Defaults: port 21, active data connections. "ftps:" addresses use explicit TLS with the
// server's certificate checked, and passive data connections. The client never logs, and the
// password never appears in a message.
#pragma once

#include <stdexcept>
#include <string>

#include "net/uFTPList.h"
#include "platform/FtpTransport.h"

class TURL;

class EFTPError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server answered a command with an error reply.
class EFTPReplyError : public EFTPError {
 public:
  EFTPReplyError(const std::string& message, int replyCode)
      : EFTPError(message), FReplyCode(replyCode) {}
  int ReplyCode() const { return FReplyCode; }

 private:
  int FReplyCode;
};

// No connection, a lost connection, a time-out, a failed TLS handshake or an unusable host.
class EFTPConnectionError : public EFTPError {
 public:
  using EFTPError::EFTPError;
};

// A local file that could not be read or written.
class EFTPLocalError : public EFTPError {
 public:
  using EFTPError::EFTPError;
};

class TFTPClient {
 public:
  static constexpr int kDefaultTimeoutMs = 30000;

  TFTPClient() = default;
  TFTPClient(const TFTPClient&) = delete;
  TFTPClient& operator=(const TFTPClient&) = delete;

  // Host name or address, with ":port" when not 21 (IPv6 addresses in brackets).
  void SetHost(const std::string& host) { FHost = host; }
  const std::string& Host() const { return FHost; }
  void SetUsername(const std::string& user) { FUser = user; }
  const std::string& Username() const { return FUser; }
  void SetPassword(const std::string& password) { FPassword = password; }
  // Explicit TLS for control and data connections; data connections are then passive.
  void SetUseTLS(bool useTLS) { FUseTLS = useTLS; }
  bool UseTLS() const { return FUseTLS; }
  // A PEM file of certificates to trust, for a server with a certificate of its own; the
  // system's certificate folder stays trusted.
  void SetCAFile(const std::string& file) { FCAFile = file; }
  void SetPassive(bool passive) { FPassive = passive; }
  // Host, user name and password of an address; TLS when its protocol is "ftps:".
  void Configure(const TURL& url);

  // Connects, reads the greeting and logs in; the time-out applies to connecting and to each
  // reply of the server. The current folder is then "/".
  void Connect(int timeoutMs = kDefaultTimeoutMs);
  bool Connected() const { return FSession.IsOpen(); }
  // Closes the connection; nothing happens when there is none.
  void Disconnect();

  // Folders: absolute paths, or relative to the current folder.
  void ChangeDir(const std::string& path);
  void MakeDir(const std::string& path);
  const std::string& CurrentDir() const { return FCurrentDir; }

  // Lists the current folder into DirectoryListing, with MLSD where the server offers it.
  void List();
  const TFTPListing& DirectoryListing() const { return FListing; }
  // Brings the entry of one name of the current folder in DirectoryListing up to date (added
  // when missing, dropped when the server no longer has it). With MLSD this asks for that
  // entry alone (MLST), so n uploads cost n short replies instead of n listings; otherwise,
  // or when the server refuses MLST, it lists the whole folder.
  void ListFile(const std::string& name);
  bool UsesMLSD() const { return FSession.OffersMLSD(); }

  // Stores localFile under remoteName in the current folder, replacing a file of that name.
  void Put(const std::string& localFile, const std::string& remoteName);
  // Writes remoteName of the current folder to localFile, replacing it.
  void Get(const std::string& remoteName, const std::string& localFile);
  // Deletes a file, and renames a file or folder (paths as for folders); the server's
  // refusal is an EFTPReplyError.
  void Delete(const std::string& remoteName);
  void Rename(const std::string& from, const std::string& to);

 private:
  std::string RemotePath(const std::string& name) const;
  // The MLST entry of remote under name; false when the server refuses it or it is unreadable.
  bool ReadFacts(const std::string& remote, const std::string& name, TFTPListItem& item);
  void Check(const platform::FtpResult& result, const std::string& action) const;

  std::string FHost;
  std::string FUser;
  std::string FPassword;
  std::string FCAFile;
  bool FUseTLS = false;
  bool FPassive = false;
  std::string FCurrentDir = "/";
  TFTPListing FListing;
  platform::FtpSession FSession;
};

// Splits "name", "name:port", "[v6]" or "[v6]:port"; false when the text is no usable host.
bool SplitFTPHost(const std::string& host, std::string& name, uint16_t& port);
