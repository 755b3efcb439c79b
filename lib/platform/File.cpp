// File-time arithmetic shared by every platform; no operating-system call belongs here.
#include "platform/File.h"

namespace platform {

double FileTimeToUnix(int64_t fileTime) {
  return static_cast<double>(fileTime - kUnixEpochFileTime) / 1e7;
}

int64_t UnixToFileTime(double unixSeconds) {
  return kUnixEpochFileTime + static_cast<int64_t>(unixSeconds * 1e7);
}

}  // namespace platform
