// Shared helpers for the tests: a scoped temporary folder and small file helpers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "diag/uMsg.h"
#include "files/uCharset.h"
#include "platform/Environment.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Signals.h"
#include "system/uExtProcess.h"

namespace testsupport {

// Built for Windows: tests that cannot hold there are skipped with the reason.
inline bool OnWindows() {
  return platform::PathDelimiter() == '\\';
}
// A TCP port on 127.0.0.1 that is free now: the kernel's choice for a socket of its own. A server
// of the tests binds it a moment later.
inline int FreeLocalPort() {
  const std::string command =
      "/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind((\"127.0.0.1\", 0)); "
      "print(s.getsockname()[1])'";
  std::FILE* pipe = popen(command.c_str(), "r");
  int port = 0;
  if (pipe != nullptr) {
    if (std::fscanf(pipe, "%d", &port) != 1) port = 0;
    pclose(pipe);
  }
  return port;
}
inline std::string NullDevice() {
  return OnWindows() ? "NUL" : "/dev/null";
}
// "Error Code N - text" of the system's error for the case: POSIX and Windows number them
// differently (a missing file: 2 and 2, a missing path: 2 and 3, an existing file: 17 and 80).
inline std::string CodeText(uint32_t posixCode, uint32_t windowsCode) {
  return ErrorCodeToText(OnWindows() ? windowsCode : posixCode);
}

// The 7-Zip console program of the tests: 7z through PATH on POSIX; on Windows the one that
// the registry value names, which the program itself uses.
inline std::string SevenZip() {
  if (!OnWindows()) return "7z";
  std::string folder;
  platform::ReadRegString(platform::RegistryRoot::CurrentUser, "Software\\7-ZIP", "Path", folder);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + "7z.exe";
}

// The program's file name and internal name: quorvel on POSIX, Quorvel.exe and Quorvel on
// Windows. The internal name names the user data folder, the log and the portable-mode file.
inline std::string ProgramName() {
  return OnWindows() ? "Quorvel" : "quorvel";
}
inline std::string ProgramFile() {
  return ProgramName() + platform::ExecutableExtension();
}

// The separator of folder names the program writes.
inline std::string Sep() {
  return std::string(1, platform::PathDelimiter());
}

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
  std::string Folder() const { return path_.string() + Sep(); }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A path from a name in UTF-8 (a narrow name is read in the code page on Windows).
inline std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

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

// The program's code page while the object lives, then the one before. Tests whose texts are
// UTF-8 set it, as a Linux system usually has it (and Windows can: its UTF-8 code page).
class ScopedCodePage {
 public:
  explicit ScopedCodePage(const std::string& charset) : saved_(AnsiCodePage()) {
    SetAnsiCodePage(charset);
  }
  ~ScopedCodePage() { SetAnsiCodePage(saved_); }
  ScopedCodePage(const ScopedCodePage&) = delete;
  ScopedCodePage& operator=(const ScopedCodePage&) = delete;

 private:
  std::string saved_;
};

// Standard input read from a file holding answers while the object lives, then from
// /dev/null, so a question asked by the code under test never waits for a person. The questions
// take the file's lines as a person's answers meanwhile.
class ScopedStdin {
 public:
  explicit ScopedStdin(const std::string& answers)
      : answering_({[] { return true; }, nullptr}) {
    path_ = std::filesystem::temp_directory_path() /
            ("quorvel-stdin-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    WriteBytes(path_.string(), answers);
    EXPECT_NE(std::freopen(path_.string().c_str(), "r", stdin), nullptr);
  }
  ~ScopedStdin() {
    EXPECT_NE(std::freopen(NullDevice().c_str(), "r", stdin), nullptr);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  ScopedStdin(const ScopedStdin&) = delete;
  ScopedStdin& operator=(const ScopedStdin&) = delete;

 private:
  TScopedQuestionPolicy answering_;
  std::filesystem::path path_;
};

// A log's text with its escaped backslashes ("\\\\" for "\\") as plain ones, so that Windows paths
// can be looked for in it.
inline std::string LogText(const std::string& path) {
  std::string text = ReadBytes(path);
  for (size_t p = text.find("\\\\"); p != std::string::npos; p = text.find("\\\\", p + 1)) {
    text.erase(p, 1);
  }
  return text;
}

// Incompressible bytes, the same for every call: a fixed pseudo-random sequence.
inline std::string RandomBytes(size_t size) {
  std::mt19937_64 generator(4711);
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t word = generator();
    std::memcpy(bytes.data() + i, &word, std::min<size_t>(8, size - i));
  }
  return bytes;
}

// Counts the occurrences of pattern in text.
inline int CountOf(const std::string& text, const std::string& pattern) {
  int n = 0;
  for (size_t p = text.find(pattern); p != std::string::npos; p = text.find(pattern, p + 1)) ++n;
  return n;
}

// Environment variables set while the object lives, then as they were.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
      Saved saved{name, "", false};
      saved.Existed = platform::GetEnv(name, saved.Value);
      saved_.push_back(saved);
      platform::SetEnv(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (const Saved& s : saved_) {
      if (s.Existed) {
        platform::SetEnv(s.Name, s.Value);
      } else {
        platform::UnsetEnv(s.Name);
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  struct Saved {
    std::string Name, Value;
    bool Existed;
  };
  std::vector<Saved> saved_;
};

// The program's private folders below folder: the per-user data and temporary folders come
// from HOME, XDG_CONFIG_HOME and TMPDIR on POSIX, from APPDATA and TEMP on Windows.
inline std::vector<std::pair<std::string, std::string>> PrivateFolders(const std::string& folder) {
  std::filesystem::create_directories(folder + "home");
  std::filesystem::create_directories(folder + "tmp");
  if (OnWindows()) {
    return {{"APPDATA", folder + "config"}, {"TEMP", folder + "tmp"}, {"TMP", folder + "tmp"}};
  }
  return {{"HOME", folder + "home"},
          {"XDG_CONFIG_HOME", folder + "config"},
          {"TMPDIR", folder + "tmp"}};
}

// A copy of the program in folder (made when missing), for tests of what lies beside the program
// or of a program folder of the test's own; its file name.
// withLibraries: with the libraries the Windows build loads only from its own folder (libcurl.dll).
inline std::string CopyProgramInto(const std::string& folder, bool withLibraries = false) {
  std::filesystem::create_directories(folder);
  const std::string copy = (std::filesystem::path(folder) / ProgramFile()).string();
  std::filesystem::copy_file(QUORVEL_EXE, copy);
  if (!withLibraries) return copy;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QUORVEL_EXE).parent_path())) {
    if (entry.path().extension() == ".dll") {
      std::filesystem::copy_file(entry.path(),
                                 std::filesystem::path(folder) / entry.path().filename());
    }
  }
  return copy;
}

// Starts commandLine (its first word names the program) in folder through the platform layer,
// with input on its standard input; returns its exit code (-1 when it did not start) and puts
// what it wrote to standard output and error into output, one line end after each line.
inline int32_t RunCommand(const std::string& folder, const std::string& commandLine,
                          const std::string& input, std::string& output) {
  platform::ProcessStart start;
  start.CommandLine = commandLine;
  start.Arguments = SplitArchiverCommandLine(commandLine);
  start.CurrentFolder = folder;
  start.WithInput = true;
  platform::ChildHandle child;
  uint32_t error = 0;
  if (!platform::StartChild(start, child, error)) return -1;
  platform::ServeChild(
      child, input, [&](const std::string& line) { output += line + "\n"; }, error);
  platform::WaitForChildEnd(child, error);
  platform::ChildStatus status;
  if (!platform::ReapChild(child, status, error)) return -1;
  return platform::ExitCodeOf(status);
}

// Runs a program (the built one unless exe is given) in folder with its private folders below
// it (PrivateFolders) and input on its standard input. Returns what it wrote to standard output
// and error; exitCode, when given, receives the program's exit code (otherwise it must be 0).
// With a prefix (POSIX only), the program runs through the shell with prefix put before it (a
// wrapper or shell settings) and standard input from a file.
inline std::string RunProgram(const std::string& folder, const std::string& args,
                              const std::string& input = "", const std::string& prefix = "",
                              const std::string& exe = QUORVEL_EXE, int* exitCode = nullptr) {
  const auto folders = PrivateFolders(folder);
  if (prefix.empty()) {
    const ScopedEnvironment environment(folders);
    std::string output;
    const int32_t code =
        RunCommand(folder, args.empty() ? exe : exe + " " + args, input, output);
    if (exitCode != nullptr) {
      *exitCode = code;
    } else {
      EXPECT_EQ(code, 0) << exe << " " << args;
    }
    return output;
  }
  WriteBytes(folder + "stdin.txt", input);
  std::string command = "cd '" + folder + "' && export";
  for (const auto& [name, value] : folders) command += " " + name + "='" + value + "'";
  command += " && " + prefix + " '" + exe + "' " + args + " < stdin.txt > stdout.txt 2>&1";
  const int status = std::system(command.c_str());
  if (exitCode != nullptr) {
    // The shell's wait status: the exit code in the second byte, no signal in the first.
    *exitCode = (status & 0x7f) == 0 ? (status >> 8) & 0xff : -1;
  } else {
    EXPECT_EQ(status, 0) << command;
  }
  return ReadBytes(folder + "stdout.txt");
}

// The program started in folder with its private folders below it (as RunProgram) and left
// running, so that a test can press Ctrl+C or end it meanwhile. Finish waits for its end.
class BackgroundProgram {
 public:
  BackgroundProgram(const std::string& folder, const std::string& args,
                    const std::string& exe = QUORVEL_EXE) {
    const ScopedEnvironment environment(PrivateFolders(folder));
    platform::ProcessStart start;
    start.CommandLine = exe + " " + args;
    start.Arguments = SplitArchiverCommandLine(start.CommandLine);
    start.CurrentFolder = folder;
    uint32_t error = 0;
    if (!platform::StartChild(start, child_, error)) return;
    id_ = child_.Id;
    serving_ = std::thread([this] {
      uint32_t e = 0;
      platform::ServeChild(
          child_, "", [this](const std::string& line) { output_ += line + "\n"; }, e);
      platform::WaitForChildEnd(child_, e);
      platform::ChildStatus status;
      if (platform::ReapChild(child_, status, e)) exitCode_ = platform::ExitCodeOf(status);
    });
  }
  ~BackgroundProgram() { Finish(); }
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  bool Started() const { return id_ != 0; }
  platform::ProcessId Id() const { return id_; }

  // Raises the event in the program as its user or the system would. On Windows a helper (this
  // test program, see test_main.cpp) presses Ctrl+C in the program's console.
  bool Send(platform::ConsoleEvent event) {
    if (!serving_.joinable()) return false;
    if (!OnWindows()) return platform::SendConsoleEventTo(id_, event);
    if (event != platform::ConsoleEvent::CtrlC) return false;
    std::string output;
    return RunCommand("", "\"" + platform::RunningProgramPath() + "\" --send-ctrl-c=" +
                              std::to_string(id_), "", output) == 0;
  }

  // Ends the program at once, as SIGKILL or "taskkill /F" would: it runs no code of its own.
  bool Kill() { return serving_.joinable() && platform::TerminateChildGroup(id_, true); }

  // Waits for the end; what the program wrote to its standard output and error.
  const std::string& Finish() {
    if (serving_.joinable()) serving_.join();
    return output_;
  }
  int32_t ExitCode() const { return exitCode_; }

 private:
  platform::ChildHandle child_;
  platform::ProcessId id_ = 0;
  std::thread serving_;
  std::string output_;
  int32_t exitCode_ = -1;
};

// The lock of a run in flight, as the transfer journal in journalFolder keeps it for token, held
// while the object lives: that run's names are not to be touched.
class HeldRunLock {
 public:
  HeldRunLock(const std::string& journalFolder, const std::string& token) {
    std::filesystem::create_directories(journalFolder + "Runs");
    platform::FileOpenOptions options;
    options.Access = platform::FileAccess::Write;
    options.CreateNew = true;
    options.ExclusiveLock = true;
    uint32_t error = 0;
    platform::OpenFile(journalFolder + "Runs" + Sep() + token + ".lock", options, handle_, error);
  }
  ~HeldRunLock() {
    uint32_t error = 0;
    if (Held()) platform::CloseFile(handle_, error);
  }
  HeldRunLock(const HeldRunLock&) = delete;
  HeldRunLock& operator=(const HeldRunLock&) = delete;
  bool Held() const { return handle_ != platform::kInvalidHandle; }

 private:
  platform::FileHandle handle_ = platform::kInvalidHandle;
};

// The folder of 7-Zip in the registry while the object lives (folder ends with the separator):
// on Windows the real value of HKEY_CURRENT_USER, set through reg.exe and restored afterwards; on
// POSIX its stand-in registry.ini in the user data folder userData.
class ScopedArchiverFolder {
 public:
  ScopedArchiverFolder(const std::string& userData, const std::string& folder) {
    if (!OnWindows()) {
      std::filesystem::create_directories(userData);
      WriteBytes(userData + "registry.ini", "[Software\\7-ZIP]\nPath=" + folder + "\n");
      return;
    }
    platform::ReadRegString(platform::RegistryRoot::CurrentUser, "Software\\7-ZIP", "Path", saved_);
    restore_ = true;
    Set(folder);
  }
  ~ScopedArchiverFolder() {
    if (restore_) Set(saved_);
  }
  ScopedArchiverFolder(const ScopedArchiverFolder&) = delete;
  ScopedArchiverFolder& operator=(const ScopedArchiverFolder&) = delete;

 private:
  static void Set(const std::string& folder) {
    // reg.exe reads a backslash before the closing quote as a quote of the text.
    const std::string value = folder.ends_with("\\") ? folder + "\\" : folder;
    std::string output;
    EXPECT_EQ(
        RunCommand("", "reg add HKCU\\Software\\7-Zip /v Path /d \"" + value + "\" /f", "", output),
        0)
        << output;
  }
  std::string saved_;
  bool restore_ = false;
};

}  // namespace testsupport
