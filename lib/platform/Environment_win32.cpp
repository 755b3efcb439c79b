/*
 * Reads and changes the process environment through the wide-character Win32 calls, converting
 * names and values with Wide and Narrow.
 */
#include "platform/Environment.h"
#include "platform/Windows_win32.h"

namespace platform {

bool GetEnv(const std::string& name, std::string& value) {
  const std::wstring wideName = Wide(name);
  // The last error is cleared first because a size of 0 means either a missing variable or an
  // empty value, and only the error code tells them apart.
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    value.clear();
    return true;
  }
  std::wstring wide(size, L'\0');
  // The second call returns the length without the terminator, so the resize drops it.
  size = GetEnvironmentVariableW(wideName.c_str(), wide.data(), size);
  wide.resize(size);
  value = Narrow(wide);
  return true;
}

std::string GetEnvOr(const std::string& name, const std::string& fallback) {
  std::string value;
  return GetEnv(name, value) ? value : fallback;
}

bool SetEnv(const std::string& name, const std::string& value) {
  return SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str()) != FALSE;
}

bool UnsetEnv(const std::string& name) {
  return SetEnvironmentVariableW(Wide(name).c_str(), nullptr) != FALSE;
}

}  // namespace platform
