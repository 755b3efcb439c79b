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
// What ended a read of a line from standard input.
enum class ConsoleRead : uint8_t {
  Line,         // a line (the last one of the input may lack its line end)
  End,          // the end of input, nothing read
  Interrupted,  // Ctrl+C (InterruptConsoleRead)
};
// Reads one line from standard input without its line end.
ConsoleRead ReadConsoleLine(std::string& line);
// Ends the ReadConsoleLine that waits now on another thread with Interrupted, so that Ctrl+C
// ends a question; for the console event handler. A read that has not started yet ends at once
// when it starts, unless ForgetConsoleInterrupts came in between.
void InterruptConsoleRead();
// Drops the interrupts that came before: called as a question begins, so that a Ctrl+C during
// a Pack does not end a later question, while one in the moment before the read does.
void ForgetConsoleInterrupts();
// True when standard input is a terminal (a console on Windows): a person may be there to
// answer. A file, a pipe or the null device is not, nor is a terminal whose foreground is another
// process group (a background job, which a read would stop).
bool InputIsTerminal();

// A top-level window; 0 for none.
using WindowId = uintptr_t;
// The window of the program's console, found by its title; none in a terminal (POSIX).
WindowId FindConsoleWindow();
// Hides a window (show-window code 0).
void HideWindow(WindowId window);

}  // namespace platform
