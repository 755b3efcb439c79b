// Path conventions of the system the program runs on.
#pragma once

#include <string>

namespace platform {

// The folder separator: "/" on POSIX, "\" on Windows.
char PathDelimiter();
// The full path of the running program's own file, links resolved; empty when the system cannot
// tell. Its folder, not the current one, holds the program's own files.
std::string RunningProgramPath();
// The absolute path of an existing file or folder with every link and "." or ".." resolved;
// empty when it does not exist or cannot be resolved.
std::string RealPath(const std::string& path);

}  // namespace platform
