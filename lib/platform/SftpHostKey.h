// Parts of the SFTP transport that are plain text work: host keys as OpenSSH shows them, the
// message that tells how to trust one, and the server's long listing lines.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct SftpEntry;

// Base64 without the trailing "=" (as OpenSSH prints fingerprints).
std::string Base64NoPadding(const std::string& bytes);
// The key type named at the start of a key's wire form ("ssh-ed25519"); empty when none.
std::string SshKeyTypeName(const std::string& keyBlob);
// The type as ssh-keyscan's -t takes it ("ed25519", "ecdsa", "rsa").
std::string KeyscanType(const std::string& typeName);

// A host key that the known_hosts file does not vouch for.
struct THostKeyProblem {
  std::string Host;
  uint16_t Port = 22;
  std::string TypeName;     // "ssh-ed25519"
  std::string Fingerprint;  // "SHA256:..."
  std::string KnownHostsFile;
  bool Changed = false;  // the file holds another key for the host
  bool Revoked = false;  // the file marks this key "@revoked"
};

// Whether a "@revoked" line of a known_hosts file's text names the key (its wire form), for
// whatever hosts: a revoked key is trusted nowhere, and hashed host names need no matching.
bool RevokesKey(const std::string& knownHosts, const std::string& keyBlob);

// One line that names the host, the key and how to add it once checked.
std::string HostKeyMessage(const THostKeyProblem& problem);

// A line of the server's long listing ("-rw-r--r-- 1 u g 5 Dec 17 21:00 a.txt") as an entry:
// false for anything but a regular file or a folder, and for "." and "..".
bool ParseLongEntry(const std::string& line, SftpEntry& entry);

}  // namespace platform
