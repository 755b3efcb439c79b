// The process's console: standard output for messages, standard input for answers.
#pragma once

#include <string>

namespace platform {

// Writes text and a line end to standard output, unconverted.
void WriteConsoleLine(const std::string& text);
// Reads one line from standard input without its line end; false at the end of input.
bool ReadConsoleLine(std::string& line);

}  // namespace platform
