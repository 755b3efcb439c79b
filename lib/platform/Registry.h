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

// Where a value is kept, for a message that sends an admin there: on Windows
// "HKEY_CURRENT_USER\Software\7-ZIP\Path", on POSIX "Path in [Software\7-ZIP] of" and the
// registry file's name.
std::string RegistryValuePlace(RegistryRoot root, const std::string& key,
                               const std::string& valueName);

// Reads a value of the current user's registry file on POSIX, with the contract of
// ReadRegString, and names that file; Windows reads its registry and ignores both. None
// installed: no key exists.
using RegistryFileReader = void (*)(const std::string& key, const std::string& valueName,
                                    std::string& result);
using RegistryFileNamer = std::string (*)();
void SetRegistryFileReader(RegistryFileReader reader, RegistryFileNamer fileName);

}  // namespace platform
