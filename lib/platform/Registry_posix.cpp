#include "files/uDIniFile.h"
#include "files/uFiles.h"
#include "platform/Registry.h"

namespace platform {

void ReadRegString(RegistryRoot root, const std::string& key, const std::string& valueName,
                   std::string& result) {
  if (root != RegistryRoot::CurrentUser) return;
  const std::string fileName = UserDataFolder() + "registry.ini";
  if (!::FileExists(fileName)) return;
  TDIniFile registry(fileName);
  const TIniSection* section = registry.GetSection(key);
  if (section == nullptr) return;
  result.clear();
  for (int32_t i = 0; i < section->KeyCount; ++i) {
    const TStringPair& pair = section->Keys[static_cast<size_t>(i)];
    if (pair.Name == valueName) {
      result = pair.Value;
      return;
    }
  }
}

}  // namespace platform
