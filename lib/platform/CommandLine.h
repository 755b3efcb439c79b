// The process's command line as the system hands it over.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Windows hands a program its whole command line (GetCommandLineW): true, and the line in the
// program's code page, where a character the code page cannot hold became "?"; lost receives
// the position of each such "?". POSIX hands the arguments over split (argv): false, and the
// caller uses those.
bool WholeCommandLine(std::string& line, std::vector<size_t>& lost);

}  // namespace platform
