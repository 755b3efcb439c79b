#include <cstring>

#include "platform/VersionInfo.h"
#include "platform/Windows_win32.h"

namespace platform {

bool LoadVersionResource(const std::string& fileName, std::string& block) {
  const std::wstring name = Wide(fileName);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  if (size == 0) return false;
  block.assign(size, '\0');
  return GetFileVersionInfoW(name.c_str(), 0, size, block.data()) != FALSE;
}

bool QueryVersionValue(const std::string& block, const std::string& subBlock, std::string& value) {
  void* data = nullptr;
  UINT length = 0;
  const std::wstring path = Wide(subBlock);
  if (!VerQueryValueW(block.data(), path.c_str(), &data, &length) || data == nullptr) return false;
  if (subBlock.starts_with("\\StringFileInfo\\")) {
    // A text: length counts wide characters, the terminating zero among them.
    const auto* text = static_cast<const wchar_t*>(data);
    value = Narrow(std::wstring_view(text, wcsnlen(text, length)));
  } else {
    value.assign(static_cast<const char*>(data), length);
  }
  return true;
}

}  // namespace platform
