// Host keys as OpenSSH shows them, and the server's long listing lines, for the SFTP transport.
#include "platform/SftpHostKey.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Digest.h"
#include "platform/SftpTransport.h"

namespace platform {

// Shifts each byte into bits and emits one digit for every six bits pending; bits beyond the
// pending count are dropped by the & 63 mask.
std::string Base64NoPadding(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    count += 8;
    while (count >= 6) {
      count -= 6;
      text += kAlphabet[(bits >> count) & 63];
    }
  }
  // Fills the last 2 or 4 leftover bits with zeros to make a full digit: the one byte 0x4D gives
  // 010011 ('T'), then 01 padded to 010000 ('Q'), so "TQ".
  if (count > 0) text += kAlphabet[(bits << (6 - count)) & 63];
  return text;
}

std::string SshFingerprint(const std::string& keyBlob) {
  const std::string digest = Sha256Of(keyBlob);
  // A failed digest gives empty rather than a bare "SHA256:" prefix.
  return digest.empty() ? std::string() : "SHA256:" + Base64NoPadding(digest);
}

std::string SshKeyTypeName(const std::string& keyBlob) {
  // The wire form starts with the type as a string: four bytes of length, then the name.
  if (keyBlob.size() < 4) return {};
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(keyBlob[i])); };
  const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  // The length is big-endian. A zero length, one over 64, or one that runs past the blob means
  // there is no name.
  if (length == 0 || length > 64 || keyBlob.size() < 4 + length) return {};
  std::string name = keyBlob.substr(4, length);
  // Rejects blanks, control bytes, DEL and non-ASCII bytes, so the name can be printed in a
  // message.
  for (const char c : name) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return {};
  }
  return name;
}

std::string KeyscanType(const std::string& typeName) {
  if (typeName == "ssh-ed25519") return "ed25519";
  // Every ecdsa- curve maps to the single type that ssh-keyscan takes; names it does not know pass
  // through unchanged.
  if (typeName.starts_with("ecdsa-")) return "ecdsa";
  if (typeName == "ssh-rsa") return "rsa";
  if (typeName == "ssh-dss") return "dsa";
  return typeName;
}

bool RevokesKey(const std::string& knownHosts, const std::string& keyBlob) {
  // The key is compared in unpadded form, so the loop below strips the padding from the file's key
  // before it compares.
  const std::string key = Base64NoPadding(keyBlob);
  size_t start = 0;
  while (start < knownHosts.size()) {
    size_t end = knownHosts.find('\n', start);
    if (end == std::string::npos) end = knownHosts.size();
    // "@revoked <hosts> <type> <base64 key> [comment]", fields apart by blanks or tabs.
    std::vector<std::string> fields;
    // Collects at most four fields; a comment after the key is never split.
    for (size_t at = start; fields.size() < 4;) {
      at = knownHosts.find_first_not_of(" \t\r", at);
      if (at == std::string::npos || at >= end) break;
      const size_t stop = std::min(knownHosts.find_first_of(" \t\r", at), end);
      fields.push_back(knownHosts.substr(at, stop - at));
      at = stop;
    }
    if (fields.size() == 4 && fields[0] == "@revoked") {
      std::string revoked = fields[3];
      while (revoked.ends_with('=')) revoked.pop_back();
      // A key that encodes to empty never matches, even against a line whose key is only padding.
      if (!key.empty() && revoked == key) return true;
    }
    start = end + 1;
  }
  return false;
}

std::string HostKeyMessage(const THostKeyProblem& problem) {
  const std::string type = problem.TypeName.empty() ? "unknown type" : problem.TypeName;
  const std::string key = type + " key " + problem.Fingerprint;
  const std::string keyscan = "ssh-keyscan -t " + KeyscanType(problem.TypeName) + " -p " +
                              std::to_string(problem.Port) + " " + problem.Host + " >> " +
                              problem.KnownHostsFile;
  const std::string where = problem.Host + " (port " + std::to_string(problem.Port) + ")";
  // Revoked is tested before Changed, so a key flagged both ways gets the revoked text, without
  // the keyscan command.
  if (problem.Revoked) {
    return "The host key of " + where + " is revoked in " + problem.KnownHostsFile +
           ": the server shows the " + key +
           ". It is not trusted, whatever other line names it; ask the server's administrator "
           "for its new key.";
  }
  if (problem.Changed) {
    return "The host key of " + where + " differs from the one in " + problem.KnownHostsFile +
           ": the server shows the " + key +
           ". If the server's key was changed on purpose, check the new one with its "
           "administrator, remove the old line and add the new one with: " + keyscan;
  }
  return "The host key of " + where + " is not in " + problem.KnownHostsFile +
         ": the server shows the " + key +
         ". Check it with the server's administrator, then add it with: " + keyscan;
}

bool ParseLongEntry(const std::string& line, SftpEntry& entry) {
  // "drwxr-xr-x    2 user     group        4096 Dec 17 21:00 name": eight fields, one blank,
  // then the name as it stands (blanks included); a link's name ends before " -> ".
  if (line.empty() || (line[0] != '-' && line[0] != 'd')) return false;
  size_t at = 0;
  // Each pass skips the run of blanks before a field and stops at the blank after it; after eight
  // fields, at points at the single blank before the name.
  for (int field = 0; field < 8; ++field) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return false;
    at = line.find(' ', at);
    if (at == std::string::npos) return false;
  }
  // Everything after that blank becomes the name, with inner and trailing blanks kept.
  entry.Name = line.substr(at + 1);
  entry.IsFolder = line[0] == 'd';
  return !entry.Name.empty() && entry.Name != "." && entry.Name != "..";
}

}  // namespace platform
