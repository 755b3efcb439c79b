// The SFTP target: TTarget over one SFTP connection (platform/SftpTransport.h). Names come from
// the folder's listing, a file's size and time from a look at that one name, so every per-file
// step costs the same however full the folder is. After an upload the server's copy takes the
// local file's time. OpenSSH's server will not rename over an existing file, so the replace
// protocol moves the old copy aside first (net/uReplace.h). An unknown or changed host key, a
// refused log-in and an unusable address are Final: no attempt can do better (S5); the password
// and the key's passphrase never reach a message (S6).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/uTarget.h"
#include "platform/SftpTransport.h"

// What one SFTP Copy connects with: the address's parts and the run's SSH settings.
struct TSFTPSettings {
  std::string Host;  // "name", "name:port", "[v6]" or "[v6]:port"
  std::string User;
  std::string Password;      // empty: log in with a key
  std::string KnownHosts;    // empty: ~/.ssh/known_hosts
  std::string KeyFile;       // empty: ~/.ssh/id_ed25519, then ~/.ssh/id_ecdsa
  std::string KeyPassphrase;
};

// The connection's endpoint for settings; raises ETargetError (Final) when none can be formed:
// an unusable host, no home folder for the default files, a named key file that does not exist.
platform::SftpEndpoint SftpEndpointOf(const TSFTPSettings& settings);

class TSFTPTarget : public TTarget {
 public:
  explicit TSFTPTarget(const platform::SftpEndpoint& endpoint) : FEndpoint(endpoint) {}

  std::string Identity() const override;
  void Open() override;
  void Close() override {
    FSession.Close();
    FListing.reset();
  }
  void Interrupt() override { FSession.Interrupt(); }
  TTargetCapabilities Capabilities() const override;
  void EnterFolder(const std::string& folder) override;
  std::vector<TTargetItem> List() override;
  std::optional<TTargetItem> Stat(const std::string& name, bool withTime) override;
  void Store(const std::string& localFile, const std::string& name,
             const TStoreProgress& progress) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Delete(const std::string& name) override;
  void MakeFolder(const std::string& name) override;
  bool SetTime(const std::string& name, platform::TDateTime utc) override;
  std::string Checksum(const std::string&, platform::DigestKind, int64_t) override { return {}; }
  // The target needs no scratch file: its times are the server's own, in UTC.
  void SetScratchName(const std::string&, std::function<bool()>) override {}
  bool ScratchLeft() const override { return false; }

 private:
  // The server path of name in the current folder.
  std::string PathOf(const std::string& name) const;

  platform::SftpEndpoint FEndpoint;
  platform::SftpSession FSession;
  std::string FFolder;  // the current folder's server path: "/srv/b" or "~/b"
  // The folders of the current folder's last listing: a look at one name never takes one for a
  // file (the replace protocol would move it aside).
  std::set<std::string> FSubfolders;
  // The listing EnterFolder made, until List takes it.
  std::optional<std::vector<platform::SftpEntry>> FListing;
};

// The server path of a folder of an sftp:// address ("b/c" is /b/c, "~/b" the home's b).
std::string SftpFolderPath(const std::string& folder);
