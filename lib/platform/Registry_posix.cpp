/*
 * Forwards reads to the reader and namer that start-up installs through SetRegistryFileReader.
 * Until one is installed, every read leaves result as the caller set it, and places fall back to
 * the name registry.ini.
 */
#include "platform/Registry.h"

namespace platform {

namespace {

RegistryFileReader registryFileReader = nullptr;
RegistryFileNamer registryFileNamer = nullptr;

}  // namespace

void ReadRegString(RegistryRoot root, const std::string& key, const std::string& valueName,
                   std::string& result) {
  // Any other root, or no installed reader, counts as a missing key.
  if (root != RegistryRoot::CurrentUser || registryFileReader == nullptr) return;
  registryFileReader(key, valueName, result);
}

std::string RegistryValuePlace(RegistryRoot /*root*/, const std::string& key,
                               const std::string& valueName) {
  const std::string file = registryFileNamer != nullptr ? registryFileNamer() : "registry.ini";
  return valueName + " in [" + key + "] of " + file;
}

void SetRegistryFileReader(RegistryFileReader reader, RegistryFileNamer fileName) {
  registryFileReader = reader;
  registryFileNamer = fileName;
}

}  // namespace platform
