// A test fixture for FTP tests: a folder served by the test server, a local folder, a client
// set up for the server's user, file times in Unix seconds, a logger that keeps its lines, and
// a time zone for a while.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FtpTestServer.h"
#include "TestSupport.h"
#include "diag/uLogger.h"
#include "files/uFiles.h"
#include "net/uFTPClient.h"
#include "platform/Clock.h"
#include "platform/Environment.h"

namespace testsupport {

// The time now in whole seconds since 1970 (UTC).
inline int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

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

// Records what the synchronisation logs.
class LineLogger : public TLogger {
 public:
  void Add(const std::string& line, TMessageLevel level) override {
    lines.emplace_back(line, level);
  }
  void AddTimed(platform::TDateTime, const std::string& line, TMessageLevel level) override {
    Add(line, level);
  }
  std::string Text() const {
    std::string text;
    for (const auto& [line, level] : lines) text += line + "\n";
    return text;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : lines) n += line.first.starts_with(prefix) ? 1 : 0;
    return n;
  }
  bool Has(const std::string& line, TMessageLevel level) const {
    for (const auto& entry : lines) {
      if (entry.first == line && entry.second == level) return true;
    }
    return false;
  }
  std::vector<std::pair<std::string, TMessageLevel>> lines;
};

// Bytes of a size that differ by seed.
inline std::string Pattern(size_t size, int seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977 + seed) & 0xff);
  return bytes;
}

// The process's time zone for a while; the old one comes back with the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    had_ = platform::GetEnv("TZ", saved_);
    platform::SetEnv("TZ", zone);
    platform::ReloadTimeZone();
  }
  ~ScopedTimeZone() {
    if (had_) {
      platform::SetEnv("TZ", saved_);
    } else {
      platform::UnsetEnv("TZ");
    }
    platform::ReloadTimeZone();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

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

  // The transfer journal of the runs of a test goes into a folder of the test's own.
  void SetUp() override {
    savedUserData_ = UserDataFolder();
    UserDataFolder() = userData_.Folder();
  }
  void TearDown() override { UserDataFolder() = savedUserData_; }
  std::string JournalFolder() const { return userData_.Folder(); }

  ScopedTempDir root_;
  ScopedTempDir local_;
  ScopedTempDir userData_;
  std::string savedUserData_;
};

}  // namespace testsupport
