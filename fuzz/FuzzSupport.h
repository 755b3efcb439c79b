// Shared set-up of the fuzz targets: the library started once, the console kept out of the
// fuzzer's output, and a private folder for files the targets write.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "system/uStartup.h"

namespace fuzzsupport {

// Starts the library's units and sends standard output, where messages go, to the null device;
// libFuzzer reports on standard error.
inline void StartUp(const char* programPath) {
  StartUpUnits(programPath);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// A new folder under the system's temporary folder, removed when the process exits normally
// (a crashing input leaves it behind for a look). Ends with a separator.
inline const std::string& TempFolder() {
  static std::string* folder = nullptr;
  if (folder == nullptr) {
    const std::filesystem::path base = std::filesystem::temp_directory_path() / "quorvel-fuzz";
    std::filesystem::path path;
    for (int n = 0;; ++n) {
      path = base.string() + "-" + std::to_string(n);
      if (std::filesystem::create_directory(path)) break;
    }
    folder = new std::string(path.string() + "/");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*folder, ec);
    });
  }
  return *folder;
}

// Writes bytes to a file, replacing it; a failure ends the process.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::abort();
  }
  std::fclose(file);
}

}  // namespace fuzzsupport
