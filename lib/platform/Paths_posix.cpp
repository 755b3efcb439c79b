#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace platform {

char PathDelimiter() {
  return '/';
}

bool IsFolderSeparator(char c) {
  return c == '/';
}

PathForm FormOfPath(const std::string& path) {
  return !path.empty() && path[0] == '/' ? PathForm::Complete : PathForm::Relative;
}

const char* ExecutableExtension() {
  return "";
}

bool FileNamesIgnoreCase() {
  return false;
}

std::string RunningProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  free(resolved);
  return result;
}

}  // namespace platform
