/*
 * Reads string values of HKEY_CURRENT_USER through the Win32 registry API, converting UTF-8 names
 * and values to and from wide text. The installable file reader does nothing here.
 */
#include "platform/Registry.h"
#include "platform/Windows_win32.h"

namespace platform {

void ReadRegString(RegistryRoot root, const std::string& key, const std::string& valueName,
                   std::string& result) {
  if (root != RegistryRoot::CurrentUser) return;
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, KEY_QUERY_VALUE, &opened) !=
      ERROR_SUCCESS) {
    return;
  }
  // Cleared only after the key opened: a missing key keeps the caller's value, while a missing or
  // non-text value under an existing key gives empty.
  result.clear();
  const std::wstring name = Wide(valueName);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(opened, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    // One wchar_t beyond the reported byte count leaves room for a terminator that the stored data
    // may lack; a size of 10 bytes gives 6 characters.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(opened, name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(value.data()), &size) == ERROR_SUCCESS) {
      // Cuts at the first null within the returned bytes, so a stored terminator does not end up
      // in the result.
      value.resize(wcsnlen(value.c_str(), size / sizeof(wchar_t)));
      result = Narrow(value);
    }
  }
  RegCloseKey(opened);
}

std::string RegistryValuePlace(RegistryRoot /*root*/, const std::string& key,
                               const std::string& valueName) {
  return "HKEY_CURRENT_USER\\" + key + "\\" + valueName;
}

void SetRegistryFileReader(RegistryFileReader, RegistryFileNamer) {}

}  // namespace platform
