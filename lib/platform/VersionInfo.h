// The version resource and the manifest of an executable file, read with the system's API.
#pragma once

#include <string>

namespace platform {

// The whole resource as one block; false when the file has none or cannot be read (always on
// POSIX, where programs carry no version resource).
bool LoadVersionResource(const std::string& fileName, std::string& block);
// The value at a sub-block path of a loaded block ("\StringFileInfo\040904E4\FileVersion",
// "\VarFileInfo\Translation"): its bytes, a text's up to its terminating zero. False when the
// block has no such value.
bool QueryVersionValue(const std::string& block, const std::string& subBlock, std::string& value);
// The application manifest embedded in a program (its XML text); false when it has none (always
// on POSIX).
bool LoadManifestResource(const std::string& fileName, std::string& manifest);

}  // namespace platform
