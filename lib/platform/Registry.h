// Text values of the per-user registry (HKEY_CURRENT_USER), read only. On POSIX the registry of
// the current user is a file of the program's (registry.ini in the per-user data folder: one
// section per key path written as on Windows, "[Software\7-ZIP]", one line per value,
// "Path=/opt/7-zip/"), read by the file layer through the reader that start-up installs.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class RegistryRoot : uint8_t { CurrentUser };

// result receives the value when the key exists (empty when the value does not); otherwise it
// keeps what the caller put there. A missing key is not an error and is not reported.
void ReadRegString(RegistryRoot root, const std::string& key, const std::string& valueName,
                   std::string& result);

// Reads a value of the current user's registry file on POSIX, with the contract of
// ReadRegString; Windows reads its registry and ignores it. None installed: no key exists.
using RegistryFileReader = void (*)(const std::string& key, const std::string& valueName,
                                    std::string& result);
void SetRegistryFileReader(RegistryFileReader reader);

}  // namespace platform
