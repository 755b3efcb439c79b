/*
 * Implements the path conventions for POSIX. Separators, extension and case sensitivity are fixed
 * answers. The queries that touch the file system use readlink, realpath, lstat and stat.
 */
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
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
  // readlink does not add a terminating null and silently cuts a long target. A result that fills
  // the whole buffer may therefore be cut, and it counts as failure.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string RealPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be freed here.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  free(resolved);
  return result;
}

std::string LinkTargetPath(const std::string& path) {
  std::string named = path;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  struct stat status {};
  // lstat examines the link itself rather than its target. A dangling link still passes here, and
  // RealPath then returns empty for it.
  if (lstat(named.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {};
  return RealPath(named);
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  identity.Volume = static_cast<uint64_t>(status.st_dev);
  identity.File = static_cast<uint64_t>(status.st_ino);
  return true;
}

}  // namespace platform
