#include "platform/Error.h"
#include "platform/SharedLibrary.h"
#include "platform/Windows_win32.h"

namespace platform {
namespace {

// The folder of the running program, with its final separator.
std::wstring ProgramFolder() {
  const std::wstring path = RunningModuleFile();
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Null: libcurl.dll. Set by tests before the library is loaded.
std::wstring* libraryName = nullptr;

}  // namespace

void SetFtpLibraryName(const std::string& name) {
  delete libraryName;
  libraryName = name.empty() ? nullptr : new std::wstring(Wide(name));
}

void* LoadFtpLibrary(std::string& error) {
  const std::wstring file = ProgramFolder() + (libraryName != nullptr ? *libraryName : L"libcurl.dll");
  // A full name, and its dependencies from its own folder and the system folder only: neither
  // the current folder nor PATH is searched.
  const HMODULE library = LoadLibraryExW(
      file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) {
    const uint32_t code = LastErrorCode();
    error = Narrow(file) + ": Error Code " + std::to_string(code) + " - " + SystemErrorText(code);
    while (!error.empty() &&
           (error.back() == '\n' || error.back() == '\r' || error.back() == ' ')) {
      error.pop_back();
    }
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void UnloadLibrary(void* library) {
  FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace platform
