/*
 * Runs FileDigest over files with fixed expected digests for both kinds, then checks that a file
 * that was never written fails with a nonzero system error.
 */
#include "platform/Digest.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Known digests of the standard test texts, and of a file larger than one read.
TEST(Digest, KnownFiles) {
  testsupport::ScopedTempDir folder;
  struct Case {
    std::string bytes;
    platform::DigestKind kind;
    const char* hex;
  };
  const Case cases[] = {
      {"", platform::DigestKind::Sha256,
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", platform::DigestKind::Sha256,
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abc", platform::DigestKind::Md5, "900150983cd24fb0d6963f7d28e17f72"},
      {std::string(1000000, 'a'), platform::DigestKind::Sha256,
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {std::string(1000000, 'a'), platform::DigestKind::Md5, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    // Every case writes to the same path "f", so each digest is taken from the file as that case
    // wrote it.
    const std::string path = folder.Path("f");
    testsupport::WriteBytes(path, c.bytes);
    std::string hex;
    uint32_t error = 0;
    ASSERT_TRUE(platform::FileDigest(path, c.kind, hex, error));
    // Streams the input size, so a failing case can be told apart from the others.
    EXPECT_EQ(hex, c.hex) << c.bytes.size();
  }
  std::string hex;
  uint32_t error = 0;
  // Nothing named "missing" was written, so the open fails and error must carry the system's code
  // rather than the 0 kept for library failures.
  EXPECT_FALSE(platform::FileDigest(folder.Path("missing"), platform::DigestKind::Md5, hex, error));
  EXPECT_NE(error, 0u);
}

}  // namespace
