// Shared helpers for the tests: a scoped temporary folder and small file helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "quorvel-test";
    if (info != nullptr) name += std::string("-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    std::filesystem::path base = std::filesystem::temp_directory_path() / name;
    for (int n = 0;; ++n) {
      path_ = base.string() + "-" + std::to_string(n);
      if (std::filesystem::create_directory(path_)) break;
    }
  }
  ~ScopedTempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // The folder with a trailing separator, as the program writes folder names.
  std::string Folder() const { return path_.string() + "/"; }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Standard input read from a file holding answers while the object lives, then from
// /dev/null, so a question asked by the code under test never waits for a person.
class ScopedStdin {
 public:
  explicit ScopedStdin(const std::string& answers) {
    path_ = std::filesystem::temp_directory_path() /
            ("quorvel-stdin-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    WriteBytes(path_.string(), answers);
    EXPECT_NE(std::freopen(path_.c_str(), "r", stdin), nullptr);
  }
  ~ScopedStdin() {
    EXPECT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  ScopedStdin(const ScopedStdin&) = delete;
  ScopedStdin& operator=(const ScopedStdin&) = delete;

 private:
  std::filesystem::path path_;
};

// Counts the occurrences of pattern in text.
inline int CountOf(const std::string& text, const std::string& pattern) {
  int n = 0;
  for (size_t p = text.find(pattern); p != std::string::npos; p = text.find(pattern, p + 1)) ++n;
  return n;
}

// Runs a program (the built one unless exe is given) in folder with a private HOME,
// XDG_CONFIG_HOME and TMPDIR below it and standard input from input; prefix is put before the
// program in the shell command (a wrapper or shell settings). Returns what it wrote to standard
// output and error; exitCode, when given, receives the program's exit code (otherwise it must
// be 0).
inline std::string RunProgram(const std::string& folder, const std::string& args,
                              const std::string& input = "", const std::string& prefix = "",
                              const std::string& exe = QUORVEL_EXE, int* exitCode = nullptr) {
  WriteBytes(folder + "stdin.txt", input);
  std::filesystem::create_directories(folder + "home");
  std::filesystem::create_directories(folder + "tmp");
  const std::string command = "cd '" + folder + "' && export HOME='" + folder +
                              "home' XDG_CONFIG_HOME='" + folder + "config' TMPDIR='" + folder +
                              "tmp' && " + prefix + " '" + exe + "' " + args +
                              " < stdin.txt > stdout.txt 2>&1";
  const int status = std::system(command.c_str());
  if (exitCode != nullptr) {
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else {
    EXPECT_EQ(status, 0) << command;
  }
  return ReadBytes(folder + "stdout.txt");
}

}  // namespace testsupport
