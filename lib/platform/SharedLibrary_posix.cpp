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
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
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
