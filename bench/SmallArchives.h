// The folders of small archives that the FTP benchmarks upload: files named file<i>.7z of 1000 to
// 5000 bytes, so that the cost per file, not the bytes, is measured.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// Writes files small archives into folder (created as needed).
inline void WriteSmallArchives(const std::string& folder, int files) {
  std::filesystem::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    std::ofstream out(folder + "/file" + std::to_string(i) + ".7z", std::ios::binary);
    out << std::string(static_cast<size_t>(1000 + i * 7 % 4000), static_cast<char>('a' + i % 26));
  }
}

}  // namespace bench
