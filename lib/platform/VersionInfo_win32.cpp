/*
 * Reads a file's version resource and its embedded manifest through the Windows version and
 * resource APIs. LoadVersionResource copies the whole resource into a string, and
 * QueryVersionValue searches a block loaded that way. The manifest is read separately, from the
 * file mapped as data.
 */
#include <cstring>

#include "platform/VersionInfo.h"
#include "platform/Windows_win32.h"

namespace platform {

bool LoadVersionResource(const std::string& fileName, std::string& block) {
  const std::wstring name = Wide(fileName);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(name.c_str(), &ignored);
  // Zero means no resource or an unreadable file; block is left unchanged then.
  if (size == 0) return false;
  block.assign(size, '\0');
  return GetFileVersionInfoW(name.c_str(), 0, size, block.data()) != FALSE;
}

bool QueryVersionValue(const std::string& block, const std::string& subBlock, std::string& value) {
  void* data = nullptr;
  UINT length = 0;
  const std::wstring path = Wide(subBlock);
  if (!VerQueryValueW(block.data(), path.c_str(), &data, &length) || data == nullptr) return false;
  // Paths under StringFileInfo hold wide texts and are narrowed to the program's code page. Any
  // other path, such as the translation table, is copied as raw bytes of the reported length.
  if (subBlock.starts_with("\\StringFileInfo\\")) {
    // A text: length counts wide characters, the terminating zero among them.
    const auto* text = static_cast<const wchar_t*>(data);
    value = Narrow(std::wstring_view(text, wcsnlen(text, length)));
  } else {
    value.assign(static_cast<const char*>(data), length);
  }
  return true;
}

bool LoadManifestResource(const std::string& fileName, std::string& manifest) {
  // As data only: nothing of the file runs, and its dependencies are not loaded.
  HMODULE module = LoadLibraryExW(Wide(fileName).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return false;
  bool found = false;
  // Only the resource with these two ids is looked for. Its bytes are copied before FreeLibrary,
  // because the locked pointer points into the mapped module.
  if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data != nullptr) {
      manifest.assign(static_cast<const char*>(data), size);
      found = true;
    }
  }
  FreeLibrary(module);
  return found;
}

}  // namespace platform
