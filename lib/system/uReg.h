// Text values of the per-user registry. On POSIX the registry of the current user is the INI
// file registry.ini in the per-user data folder: one section per key path written as on
// Windows ("[Software\7-ZIP]"), one line per value ("Path=/opt/7-zip/").
#pragma once

#include <cstdint>
#include <string>

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

// result receives the value when the key exists (empty when the value does not); otherwise it
// keeps what the caller put there. A missing key is not an error and is not reported.
void ReadRegString(HKEY rootKey, const std::string& key, const std::string& valueName,
                   std::string& result);
