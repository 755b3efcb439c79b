// Host keys as OpenSSH shows them, and the server's long listing lines, for the SFTP transport.
#include "platform/SftpHostKey.h"

#include <cstdint>

#include "platform/Digest.h"
#include "platform/SftpTransport.h"

namespace platform {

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
  if (count > 0) text += kAlphabet[(bits << (6 - count)) & 63];
  return text;
}

std::string SshFingerprint(const std::string& keyBlob) {
  const std::string digest = Sha256Of(keyBlob);
  return digest.empty() ? std::string() : "SHA256:" + Base64NoPadding(digest);
}

std::string SshKeyTypeName(const std::string& keyBlob) {
  // The wire form starts with the type as a string: four bytes of length, then the name.
  if (keyBlob.size() < 4) return {};
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(keyBlob[i])); };
  const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
  if (length == 0 || length > 64 || keyBlob.size() < 4 + length) return {};
  std::string name = keyBlob.substr(4, length);
  for (const char c : name) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) return {};
  }
  return name;
}

std::string KeyscanType(const std::string& typeName) {
  if (typeName == "ssh-ed25519") return "ed25519";
  if (typeName.starts_with("ecdsa-")) return "ecdsa";
  if (typeName == "ssh-rsa") return "rsa";
  if (typeName == "ssh-dss") return "dsa";
  return typeName;
}

std::string HostKeyMessage(const THostKeyProblem& problem) {
  const std::string type = problem.TypeName.empty() ? "unknown type" : problem.TypeName;
  const std::string key = type + " key " + problem.Fingerprint;
  const std::string keyscan = "ssh-keyscan -t " + KeyscanType(problem.TypeName) + " -p " +
                              std::to_string(problem.Port) + " " + problem.Host + " >> " +
                              problem.KnownHostsFile;
  const std::string where = problem.Host + " (port " + std::to_string(problem.Port) + ")";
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
  for (int field = 0; field < 8; ++field) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return false;
    at = line.find(' ', at);
    if (at == std::string::npos) return false;
  }
  entry.Name = line.substr(at + 1);
  entry.IsFolder = line[0] == 'd';
  return !entry.Name.empty() && entry.Name != "." && entry.Name != "..";
}

}  // namespace platform
