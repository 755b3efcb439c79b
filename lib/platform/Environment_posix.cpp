/*
 * Reads and changes the process environment on POSIX; GetEnvOr relies on GetEnv to tell a missing
 * variable from an empty one.
 */
#include <stdlib.h>

#include "platform/Environment.h"

namespace platform {

bool GetEnv(const std::string& name, std::string& value) {
  const char* v = getenv(name.c_str());
  if (v == nullptr) return false;
  value = v;
  return true;
}

std::string GetEnvOr(const std::string& name, const std::string& fallback) {
  std::string value;
  return GetEnv(name, value) ? value : fallback;
}

bool SetEnv(const std::string& name, const std::string& value) {
  // The third argument 1 overwrites an existing value.
  return setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnv(const std::string& name) { return unsetenv(name.c_str()) == 0; }

}  // namespace platform
