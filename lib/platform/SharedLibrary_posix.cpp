#include <dlfcn.h>

#include "platform/SharedLibrary.h"

namespace platform {
namespace {

// Null: the usual name. Set by tests before the library is loaded.
std::string* libraryName = nullptr;

}  // namespace

void SetFtpLibraryName(const std::string& name) {
  delete libraryName;
  libraryName = name.empty() ? nullptr : new std::string(name);
}

void* LoadFtpLibrary(std::string& error) {
  const std::string name = libraryName != nullptr ? *libraryName : "libcurl.so.4";
  // Kept mapped after the last close: the libraries it pulls in (the SSH and
  // TLS ones) hold process-wide state, and their exit handlers must still
  // find their code when the process ends.
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : name + " cannot be loaded";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) {
  return dlsym(library, name);
}

void UnloadLibrary(void* library) {
  dlclose(library);
}

}  // namespace platform
