// Libraries that the platform layer loads at run time.
#pragma once

#include <string>

namespace platform {

// The FTP library: libcurl.so.4 through the system's search (POSIX); libcurl.dll from the
// program's own folder only, with its dependencies from the system folder (Windows), so that a
// copy planted in the current folder or on PATH never runs. Null when it cannot be loaded, and
// error says why.
void* LoadFtpLibrary(std::string& error);
// The address of an exported function; null when the library has none of that name.
void* LibrarySymbol(void* library, const char* name);
void UnloadLibrary(void* library);

}  // namespace platform
