// Roles the test program plays when a test starts it as a child process (test_main.cpp picks
// the role from the arguments): a process that holds a lock, and one that starts such a process
// and relays its output, so that a test can end the middle one and watch the last.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "system/uExtProcess.h"

namespace testsupport {

inline constexpr const char* kHoldLock = "--hold-lock=";
inline constexpr const char* kStartLockHolder = "--start-lock-holder=";

// The command line that runs this test program in a role on path.
inline platform::ProcessStart HelperStart(const char* role, const std::string& path) {
  platform::ProcessStart start;
  start.CommandLine = "\"" + platform::RunningProgramPath() + "\" " + role + "\"" + path + "\"";
  start.Arguments = SplitArchiverCommandLine(start.CommandLine);
  return start;
}

// Holds an exclusive lock on the file, says "locked" and waits (bounded, so that a failing
// test leaves nothing running for long).
inline int HoldLock(const std::string& path) {
  platform::FileOpenOptions options;
  options.Access = platform::FileAccess::Write;
  options.ExclusiveLock = true;
  platform::FileHandle handle = platform::kInvalidHandle;
  uint32_t error = 0;
  if (!platform::OpenFile(path, options, handle, error)) {
    std::printf("not locked: %u\n", static_cast<unsigned>(error));
    return 1;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(30));
  return 0;
}

// Starts a lock holder on the file and passes on what it writes until it ends.
inline int StartLockHolder(const std::string& path) {
  platform::ChildHandle child;
  uint32_t error = 0;
  if (!platform::StartChild(HelperStart(kHoldLock, path), child, error)) {
    std::printf("not started: %u\n", static_cast<unsigned>(error));
    return 1;
  }
  platform::ServeChild(
      child, "",
      [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
      },
      error);
  platform::WaitForChildEnd(child, error);
  platform::ChildStatus status;
  return platform::ReapChild(child, status, error) ? platform::ExitCodeOf(status) : 1;
}

// Plays the role the arguments name; false when they name none.
inline bool RunHelperRole(int argc, char** argv, int& exitCode) {
  if (argc != 2) return false;
  const std::string argument = argv[1];
  for (const char* role : {kHoldLock, kStartLockHolder}) {
    if (argument.rfind(role, 0) != 0) continue;
    const std::string path = argument.substr(std::strlen(role));
    exitCode = role == kHoldLock ? HoldLock(path) : StartLockHolder(path);
    return true;
  }
  return false;
}

}  // namespace testsupport
