// The process's console: standard output for messages, standard input for answers, and the
// console's window.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Start-up: opens the null device in the place of standard input, output or error when they are
// closed, so that no file opened later (the log) receives what is written to the console, and
// keeps a closed pipe on the output (`| head`) from ending the process.
void PrepareConsoleStreams();
// Writes text and a line end to standard output: unconverted into a file or pipe, in the
// console's own code page into a Windows console. A failed write (a closed pipe) only loses the
// line.
void WriteConsoleLine(const std::string& text);
// Reads one line from standard input without its line end; false at the end of input.
bool ReadConsoleLine(std::string& line);

// A top-level window; 0 for none.
using WindowId = uintptr_t;
// The window of the program's console, found by its title; none in a terminal (POSIX).
WindowId FindConsoleWindow();
// Hides a window (show-window code 0).
void HideWindow(WindowId window);

}  // namespace platform
