#include "platform/Paths.h"
#include "platform/Windows_win32.h"

namespace platform {

char PathDelimiter() {
  return '\\';
}

PathForm FormOfPath(const std::string& path) {
  if (path.starts_with("\\\\")) return PathForm::Complete;  // a network path
  if (path.starts_with("\\")) return PathForm::DriveRelative;
  if (path.size() >= 2 && path[1] == ':') return PathForm::Complete;
  return PathForm::Relative;
}

const char* ExecutableExtension() {
  return ".exe";
}

}  // namespace platform
