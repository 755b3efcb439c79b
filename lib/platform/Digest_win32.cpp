// File digests over Windows' BCrypt.
#include <windows.h>

#include <bcrypt.h>

#include <vector>

#include "platform/Digest.h"
#include "platform/File.h"

namespace platform {
namespace {

// Releases what the digest opened, whichever way it ends.
struct DigestHandles {
  // Each handle stays at its empty value until opened, so the destructor releases only what was
  // actually obtained.
  FileHandle file = kInvalidHandle;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~DigestHandles() {
    uint32_t ignored = 0;
    // The hash is destroyed before the provider it was created from, and the file is closed last.
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
    if (file != kInvalidHandle) CloseFile(file, ignored);
  }
};

}  // namespace

bool FileDigest(const std::string& path, DigestKind kind, std::string& hex, uint32_t& error) {
  hex.clear();
  error = 0;
  DigestHandles h;
  FileOpenOptions options;
  options.SequentialScan = true;
  if (!OpenFile(path, options, h.file, error)) return false;
  const wchar_t* name = kind == DigestKind::Sha256 ? BCRYPT_SHA256_ALGORITHM : BCRYPT_MD5_ALGORITHM;
  // A negative NTSTATUS means failure; these return false with error still 0, the value that marks
  // a library failure.
  if (BCryptOpenAlgorithmProvider(&h.algorithm, name, nullptr, 0) < 0 ||
      BCryptCreateHash(h.algorithm, &h.hash, nullptr, 0, nullptr, 0, 0) < 0) {
    return false;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    int64_t done = 0;
    if (!ReadFile(h.file, buffer.data(), static_cast<int64_t>(buffer.size()), done, error)) {
      return false;
    }
    if (done == 0) break;
    // done never exceeds the 1 MiB buffer, so it fits the ULONG that BCryptHashData takes.
    if (BCryptHashData(h.hash, reinterpret_cast<PUCHAR>(buffer.data()), static_cast<ULONG>(done),
                       0) < 0) {
      return false;
    }
  }
  // BCryptFinishHash needs a buffer of exactly the digest length: 32 bytes for SHA-256, 16 for
  // MD5.
  std::vector<unsigned char> digest(kind == DigestKind::Sha256 ? 32 : 16);
  if (BCryptFinishHash(h.hash, digest.data(), static_cast<ULONG>(digest.size()), 0) < 0) {
    return false;
  }
  hex = DigestHex(digest.data(), digest.size());
  return true;
}

// No file is opened here, so the file field stays invalid and the destructor releases only the
// algorithm and the hash.
std::string Sha256Of(const std::string& bytes) {
  DigestHandles h;
  if (BCryptOpenAlgorithmProvider(&h.algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ||
      BCryptCreateHash(h.algorithm, &h.hash, nullptr, 0, nullptr, 0, 0) < 0) {
    return {};
  }
  // The API's parameter is non-const, but the bytes are only read as input to the hash.
  auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  unsigned char digest[32];
  // The whole string is hashed in one call, and the raw 32 bytes are returned, not hex.
  if (BCryptHashData(h.hash, data, static_cast<ULONG>(bytes.size()), 0) < 0 ||
      BCryptFinishHash(h.hash, digest, sizeof digest, 0) < 0) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace platform
