#include "platform/Registry.h"

namespace platform {

namespace {

RegistryFileReader registryFileReader = nullptr;

}  // namespace

void ReadRegString(RegistryRoot root, const std::string& key, const std::string& valueName,
                   std::string& result) {
  if (root != RegistryRoot::CurrentUser || registryFileReader == nullptr) return;
  registryFileReader(key, valueName, result);
}

void SetRegistryFileReader(RegistryFileReader reader) { registryFileReader = reader; }

}  // namespace platform
