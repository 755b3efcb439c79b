// File digests over OpenSSL's libcrypto (EVP).
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "platform/Digest.h"
#include "platform/File.h"

namespace platform {
namespace {

// Lets unique_ptr free the EVP context on every return path, including the early failures.
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Closes the file when the digest ends, whichever way.
struct OpenHandle {
  FileHandle handle = kInvalidHandle;
  ~OpenHandle() {
    uint32_t ignored = 0;
    if (handle != kInvalidHandle) CloseFile(handle, ignored);
  }
};

}  // namespace

bool FileDigest(const std::string& path, DigestKind kind, std::string& hex, uint32_t& error) {
  hex.clear();
  error = 0;
  OpenHandle file;
  FileOpenOptions options;
  // Only a hint for the open; the file is read once from start to end.
  options.SequentialScan = true;
  if (!OpenFile(path, options, file.handle, error)) return false;
  const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  const EVP_MD* md = kind == DigestKind::Sha256 ? EVP_sha256() : EVP_md5();
  // A failure of the library itself returns here with error still 0, which is how callers tell it
  // from a read error.
  if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) return false;
  std::vector<char> buffer(1 << 20);
  for (;;) {
    int64_t done = 0;
    if (!ReadFile(file.handle, buffer.data(), static_cast<int64_t>(buffer.size()), done, error)) {
      return false;
    }
    // A read of zero bytes ends the file, so an empty file goes straight to the final step and
    // yields the digest of no bytes.
    if (done == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(done)) != 1) {
      return false;
    }
  }
  // EVP_MAX_MD_SIZE fits any digest; size receives the real length, 32 for SHA-256 and 16 for MD5,
  // so DigestHex gets exactly those bytes.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) return false;
  hex = DigestHex(digest, size);
  return true;
}

// Hashes the string in one call and returns the raw bytes, not hex.
std::string Sha256Of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return std::string(reinterpret_cast<const char*>(digest), size);
}

}  // namespace platform
