/*
 * POSIX stubs: programs carry no version resource or manifest, so each function returns false.
 */
#include "platform/VersionInfo.h"

namespace platform {

bool LoadVersionResource(const std::string&, std::string&) {
  return false;
}

bool QueryVersionValue(const std::string&, const std::string&, std::string&) {
  return false;
}

bool LoadManifestResource(const std::string&, std::string&) {
  return false;
}

}  // namespace platform
