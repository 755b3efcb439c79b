// Path conventions of the system the program runs on.
#pragma once

#include <string>

namespace platform {

// The folder separator: "/" on POSIX, "\" on Windows.
char PathDelimiter();

// How a path is completed against a work folder.
enum class PathForm : uint8_t {
  Complete,       // kept as it is: "/x" (POSIX); "\\server\share", "C:..." (Windows)
  DriveRelative,  // put behind the work folder's drive: "\x" (Windows)
  Relative,       // put behind the work folder
};
PathForm FormOfPath(const std::string& path);

// The file-name extension of programs: "" on POSIX, ".exe" on Windows.
const char* ExecutableExtension();

}  // namespace platform
