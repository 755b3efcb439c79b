// A test fixture for FTP tests: a folder served by the test server, a local folder, a client
// set up for the server's user, and file times in Unix seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "FtpTestServer.h"
#include "TestSupport.h"
#include "net/uFTPClient.h"

namespace testsupport {

// Sets a file's modification time, given in seconds since 1970 (UTC).
inline void SetModified(const std::string& path, int64_t unixSeconds) {
  const auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

// A file's modification time in whole seconds since 1970 (UTC).
inline int64_t Modified(const std::string& path) {
  const auto sys = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

class FtpFixture : public testing::Test {
 protected:
  FtpTestServer::Options ServerOptions() const {
    FtpTestServer::Options options;
    options.Root = root_.Folder();
    return options;
  }

  static void Configure(TFTPClient& client, const FtpTestServer& server) {
    client.SetHost(server.Host());
    client.SetUsername("tester");
    client.SetPassword("secret");
  }

  std::string Served(const std::string& name) const { return root_.Path(name); }

  ScopedTempDir root_;
  ScopedTempDir local_;
};

}  // namespace testsupport
