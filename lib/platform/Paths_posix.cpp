#include "platform/Paths.h"

namespace platform {

char PathDelimiter() {
  return '/';
}

PathForm FormOfPath(const std::string& path) {
  return !path.empty() && path[0] == '/' ? PathForm::Complete : PathForm::Relative;
}

const char* ExecutableExtension() {
  return "";
}

}  // namespace platform
