// Path conventions of the system the program runs on.
#pragma once

namespace platform {

// The folder separator: "/" on POSIX, "\" on Windows.
char PathDelimiter();

}  // namespace platform
