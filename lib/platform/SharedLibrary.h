// Libraries that the platform layer loads at run time.
#pragma once

#include <string>

namespace platform {

// The FTP library: libcurl.so.4 through the system's search (POSIX); libcurl.dll from the
// program's own folder only, with its dependencies from the system folder (Windows), so that a
// copy planted in the current folder or on PATH never runs. Null when it cannot be loaded, and
// error says why.
void* LoadFtpLibrary(std::string& error);
// The file name that LoadFtpLibrary loads, in place of the one above (tests name one that is not
// there); an empty name sets the usual one again. On Windows it is still looked up in the
// program's folder only.
void SetFtpLibraryName(const std::string& name);
// The address of an exported function; null when the library has none of that name.
void* LibrarySymbol(void* library, const char* name);
void UnloadLibrary(void* library);

}  // namespace platform
