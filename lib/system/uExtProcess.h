// The process runner: starts an external program (the archiver) from a command line, waits for
// its end and returns its exit code. The last child started is published so that the console
// control handler, on its own thread, can end it when the user presses Ctrl+C.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "diag/uTypes.h"
#include "platform/Process.h"

// The id of the child running now; 0 when none runs. Written by RunProcess, read by the
// console control handler.
extern std::atomic<platform::ProcessId> ChildProcess;

// Splits a command line as the archiver does: a double quote toggles quoting and is dropped,
// a blank (space or tab) outside quotes separates words, a backslash is an ordinary character.
// A quoted empty text ("") is an empty word, as the archiver keeps it.
TArrayOfString SplitArchiverCommandLine(const std::string& commandLine);

// Starts commandLine with currentDirectory as its current folder (empty: this process's),
// waits for its end and returns its exit code, or -1 when it did not start (after one I/O error
// report). logForm stands for the command line in the log and in error reports; a caller whose
// command line holds a secret passes a masked copy. inputText, when given, is written to the
// child's standard input and is never logged nor shown: the way to hand the archiver a password
// without putting it in the process list. showWindow is the show-window code of the child's
// console window on Windows; POSIX only logs it.
// The exit code is the child's own, 1 when the child was ended by TerminateChildProcess, or
// 128 + the signal number when something else ended it.
// onOutput, when given, also receives each line the child writes. With outputInUtf8 the child
// writes UTF-8, and its lines are passed on and logged in the code page (bytes that are no UTF-8
// as they came).
int32_t RunProcess(const std::string& commandLine, const std::string& currentDirectory,
                   uint16_t showWindow, const std::string& logForm,
                   const std::string* inputText = nullptr,
                   const platform::OutputLineHandler* onOutput = nullptr,
                   bool outputInUtf8 = false);

// Whether the child of the last RunProcess was ended by TerminateChildProcess (the user's
// Ctrl+C) rather than ending by itself. Its exit code 1 is then no verdict of its own.
bool LastProcessInterrupted();

// Ends the running child and its process group; meant for the console control handler's
// thread. The first call asks the child to end (so the archiver can remove its temporary
// files); a second call for the same child ends it at once. False when no child runs.
bool TerminateChildProcess();

// Ends the running child as TerminateChildProcess does, and keeps any further child from
// starting: the run is being ended (a terminating signal), and a Pack that comes next must not
// leave an archiver running after the program. RunProcess then returns -1 without starting
// anything, and LastProcessInterrupted is true.
bool EndChildProcesses();

// Where the runner's Debug lines go: its trace ("CreateProcess: ", "ExitCode: ") and each line
// the child writes. nullptr restores the main log. For tests that look at the lines.
using TProcessLogSink = void (*)(const std::string& text, TMessageLevel level);
void SetProcessLogSink(TProcessLogSink sink);
