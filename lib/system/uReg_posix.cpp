/*
 * Reads one text value from the per-user registry.ini through TDIniFile, using the key path as the
 * section name.
 */
#include "files/uDIniFile.h"
#include "files/uFiles.h"
#include "system/uReg.h"

void ReadRegString(HKEY rootKey, const std::string& key, const std::string& valueName,
                   std::string& result) {
  if (rootKey != HKEY_CURRENT_USER) return;
  const std::string fileName = UserDataFolder() + "registry.ini";
  if (!FileExists(fileName)) return;
  TDIniFile registry(fileName);
  const TIniSection* section = registry.GetSection(key);
  if (section == nullptr) return;
  // The result is cleared only once the section exists, so a present key without that value yields
  // an empty string. The first line with that exact name wins.
  result.clear();
  for (int32_t i = 0; i < section->KeyCount; ++i) {
    const TStringPair& pair = section->Keys[static_cast<size_t>(i)];
    if (pair.Name == valueName) {
      result = pair.Value;
      return;
    }
  }
}
