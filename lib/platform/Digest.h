// Checksums of local files, for checking what a target holds against what was sent. The
// system's cryptography library computes them (libcrypto on POSIX, BCrypt on Windows); no hash
// algorithm is written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

enum class DigestKind : uint8_t { Sha256, Md5 };

// The digest of the whole file at path as lower-case hexadecimal; false with the system's
// error code (0 when the library itself failed) when the file cannot be read.
bool FileDigest(const std::string& path, DigestKind kind, std::string& hex, uint32_t& error);
// The SHA-256 digest of bytes, its 32 bytes raw; empty when the library failed.
std::string Sha256Of(const std::string& bytes);
// Bytes as lower-case hexadecimal.
std::string DigestHex(const unsigned char* bytes, size_t size);

}  // namespace platform
