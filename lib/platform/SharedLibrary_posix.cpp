#include <dlfcn.h>

#include "platform/SharedLibrary.h"

namespace platform {

void* LoadFtpLibrary(std::string& error) {
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    error = reason != nullptr ? reason : "libcurl.so.4 cannot be loaded";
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
