// The FTP client the folder synchronisation works with: connect and log in, change and make
// folders, list the current folder, put and get files in binary mode, disconnect. Failures
// are exceptions of the EFTPError family; EFTPReplyError is the server's refusal of a command
// (a 4xx or 5xx reply), which callers may treat apart from a connection that failed.
// Defaults: port 21, active data connections; when the data connection cannot be set up that
// way (a refused PORT/EPRT, or no connection back), the client switches to passive data
// connections for the rest of its life and tells its notice handler once. "ftps:" addresses use
// explicit TLS with the server's certificate checked, and passive data connections. Every
// request is bounded in time (platform::FtpLimits). The client never logs, and neither the
// password nor the user information of an address ever appears in a message.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "net/uFTPList.h"
#include "platform/Clock.h"
#include "platform/Digest.h"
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

// The server refused the log-in (530): trying again cannot help and trips log-in lockouts.
class EFTPLoginError : public EFTPReplyError {
 public:
  using EFTPReplyError::EFTPReplyError;
};

// The address cannot be used (no valid host, a control character in the user name or password).
class EFTPAddressError : public EFTPError {
 public:
  using EFTPError::EFTPError;
};

// platform::CancelFtpTransfers stopped the request.
class EFTPCancelled : public EFTPError {
 public:
  using EFTPError::EFTPError;
};

// The FTP library cannot be loaded: no later attempt can do better.
class EFTPUnavailable : public EFTPError {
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

  // Host name or address, with ":port" when not 21 (IPv6 addresses in brackets). A new host
  // forgets the time basis learnt from the old one.
  void SetHost(const std::string& host);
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
  bool Passive() const { return FPassive; }
  // Told (once) when active data connections failed and the client went over to passive ones.
  void SetNoticeHandler(std::function<void(const std::string&)> handler) {
    FOnNotice = std::move(handler);
  }
  // Time limits of every request; Connect's time-out replaces TimeoutMs.
  void SetLimits(const platform::FtpLimits& limits) { FLimits = limits; }
  const platform::FtpLimits& Limits() const { return FLimits; }
  // Host, user name and password of an address; TLS when its protocol is "ftps:".
  void Configure(const TURL& url);
  // Takes from's server, log-in, TLS, certificates, data connection mode, time limits and time
  // basis: a further connection to the same server, with what the first one learnt.
  void CopySettings(const TFTPClient& from);

  // Connects, reads the greeting and logs in; the time-out applies to connecting and to each
  // reply of the server. The current folder is then "/". A refused log-in raises
  // EFTPLoginError, an unusable address EFTPAddressError.
  void Connect(int timeoutMs = kDefaultTimeoutMs);
  bool Connected() const { return FSession.IsOpen(); }
  // Closes the connection; nothing happens when there is none.
  void Disconnect();
  // From another thread: ends the request running now and every later one as cancelled, for
  // good (a further connection that is no longer needed while it still connects).
  void Interrupt() { FSession.Interrupt(); }

  // Folders: absolute paths, or relative to the current folder.
  void ChangeDir(const std::string& path);
  void MakeDir(const std::string& path);
  const std::string& CurrentDir() const { return FCurrentDir; }

  // Lists the current folder into DirectoryListing, with MLSD where the server offers it.
  void List();
  const TFTPListing& DirectoryListing() const { return FListing; }
  // Brings the entry of one name of the current folder in DirectoryListing up to date (added
  // when missing, dropped when the server no longer has it). It asks for that entry alone (MLST,
  // or on LIST-only servers "STAT /folder/name", else "LIST /folder/name"), so n uploads cost n
  // short replies instead of n listings; it lists the whole folder when the server refuses
  // that, answers with no entry of exactly that name, or the name could be read as a pattern or
  // an option.
  void ListFile(const std::string& name);
  // The entry of one name of the current folder, asked for alone as ListFile does; false when
  // it cannot be asked for alone or the server has none. DirectoryListing stays as it is.
  bool ListOne(const std::string& name, TFTPListItem& item);
  bool UsesMLSD() const { return FSession.OffersMLSD(); }

  // The time basis of LIST times, which are the server's local time: the offset of that time
  // from UTC in minutes once measured (kept across connections), none before.
  void SetServerTimeOffset(int minutes) { FServerOffsetMinutes = minutes; }
  const std::optional<int>& ServerTimeOffset() const { return FServerOffsetMinutes; }
  // No offset can be measured: LIST times go by the fixed rule, and nobody needs to try again.
  void UseFixedTimeRule() { FFixedTimeRule = true; }
  bool TimeBasisKnown() const { return FServerOffsetMinutes.has_value() || FFixedTimeRule; }

  // Stores localFile under remoteName in the current folder as it stands: one STOR, no rename.
  // A file that replaces another goes up under a temporary name and is verified before it takes
  // the real one: that is the replace protocol's business (net/uReplace.h), not the client's.
  void Store(const std::string& localFile, const std::string& remoteName);
  // The size of a file of the current folder by SIZE (binary mode); none when the server
  // answers 550 (no such file).
  std::optional<int64_t> SizeOf(const std::string& remoteName);
  // The modification time of a file by MDTM, as the server wrote it (UTC by the standard); 0 when
  // the server refuses it.
  platform::TDateTime ModifiedTime(const std::string& remoteName);
  // The server's feature lines (upper case), e.g. "HASH SHA-256*;MD5", "XSHA256", "SIZE".
  bool OffersFeature(const std::string& feature) const;
  // What follows a feature's name in its FEAT line ("SHA-1;SHA-256*;MD5" for HASH); empty when
  // the server does not offer it or says nothing more.
  std::string FeatureArguments(const std::string& feature) const;
  // The checksum of a file by HASH, XSHA256 or XMD5 (lower-case hexadecimal); the reply may take
  // 30 s plus the size at 50 MiB/s. Empty when the server gives none it announced.
  std::string Checksum(const std::string& remoteName, platform::DigestKind kind, int64_t size);
  // The name the time probe is written under, and a step that journals it first; without one
  // the server's time basis is not probed (LIST times go by the fixed rule).
  void SetProbe(const std::string& name, std::function<bool()> journal) {
    FProbeName = name;
    FProbeJournal = std::move(journal);
  }
  const std::string& ProbeName() const { return FProbeName; }
  // Journals the probe name; false when it must not be written.
  bool JournalProbe() { return FProbeJournal && FProbeJournal(); }
  // The probe was written and the server would not delete it.
  void NoteProbeLeft() { FProbeLeft = true; }
  bool ProbeLeft() const { return FProbeLeft; }
  // Stores bytes under remoteName in the current folder directly.
  void PutBytes(const std::string& bytes, const std::string& remoteName);
  // Writes remoteName of the current folder to localFile, replacing it; its time limit counts
  // expectedSize bytes (the listed size).
  void Get(const std::string& remoteName, const std::string& localFile, int64_t expectedSize = 0);
  // Deletes a file, and renames a file or folder (paths as for folders); the server's
  // refusal is an EFTPReplyError.
  void Delete(const std::string& remoteName);
  void Rename(const std::string& from, const std::string& to);

 private:
  std::string RemotePath(const std::string& name) const;
  // Puts the connection in binary mode where it is not; failure names the step that needs it.
  void Binary(const std::string& failure);
  // The MLST entry of remote under name; false when the server refuses it or it is unreadable.
  bool ReadFacts(const std::string& remote, const std::string& name, TFTPListItem& item);
  // "STAT /folder/name" (or "LIST /folder/name") and the line naming exactly that; false when
  // none does.
  bool ReadListEntry(const std::string& remote, const std::string& name, TFTPListItem& item);
  platform::TDateTime ServerNow() const;
  // Runs a request with a data connection; goes over to passive ones when active ones fail.
  platform::FtpResult WithData(const std::function<platform::FtpResult()>& request);
  void Check(const platform::FtpResult& result, const std::string& action) const;

  std::string FHost;
  std::string FUser;
  std::string FPassword;
  std::string FCAFile;
  bool FUseTLS = false;
  bool FPassive = false;
  std::function<void(const std::string&)> FOnNotice;
  platform::FtpLimits FLimits;
  std::optional<int> FServerOffsetMinutes;
  bool FFixedTimeRule = false;
  bool FStatRefused = false;  // by the server of this connection
  bool FBinary = false;       // the connection is in binary mode (SIZE needs it)
  std::string FHashSelected;  // the algorithm OPTS HASH selected on this connection
  std::string FProbeName;
  std::function<bool()> FProbeJournal;
  bool FProbeLeft = false;
  std::string FCurrentDir = "/";
  TFTPListing FListing;
  platform::FtpSession FSession;
};

// Splits "name", "name:port", "[v6]" or "[v6]:port"; false when the text is no usable host.
bool SplitFTPHost(const std::string& host, std::string& name, uint16_t& port);
