// Child processes: start a program with its argument list in a folder, feed it an optional
// text on standard input, hand back its output line by line, wait for its end and end it from
// another thread. The child runs in a session and process group of its own, away from the
// program's console, so the terminal's Ctrl+C and hang-up never reach it directly. A child never
// outlives this program: however the program ends, even killed by force, the system ends the
// child too (Windows: through a job object; Linux: through a signal on the parent's death).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A process id; 0 stands for no process.
using ProcessId = int32_t;

struct ProcessStart {
  // The whole command line, for Windows, which hands it to the program unsplit. Its first word
  // names the program; without a folder it is searched in PATH only (never in the current
  // folder or the program's own, so a planted copy there cannot run).
  std::string CommandLine;
  // The same split into words, for POSIX, which passes them as argv; Arguments[0] names the
  // program and is searched in the absolute folders of PATH when it has no folder separator.
  std::vector<std::string> Arguments;
  // The child's current folder; empty keeps the caller's.
  std::string CurrentFolder;
  // True: the child's standard input is a channel that ServeChild writes a text to and then
  // ends; false: the null device. A text passed this way (a password) stays out of the
  // argument list, which every local user can read.
  bool WithInput = false;
  // Windows: the child's new console window is shown with this code (0 hidden, 7 minimised and
  // not activated, ...). POSIX has no console of the child's own and ignores it.
  uint16_t ShowWindow = 7;
};

// The parent's end of a channel to a child (a descriptor or a handle); -1 when closed.
using ChannelEnd = intptr_t;

// A started child: its id and the channel ends the caller still has to serve.
struct ChildHandle {
  ProcessId Id = 0;
  ChannelEnd OutputEnd = -1;
  ChannelEnd InputEnd = -1;
};

// How a child ended.
struct ChildStatus {
  bool Signaled = false;  // ended by a signal rather than by exiting
  int32_t Code = 0;       // the exit code, or the signal number
};

// Receives each line the child writes to standard output or error, without its line end.
// Empty lines are not passed on.
using OutputLineHandler = std::function<void(const std::string& line)>;

// The first of the files StartChild, starting a child in currentFolder, tries for its first word
// (Arguments[0] on POSIX) that exists: a word with a folder as it names one (Windows: ".exe"
// added when it names no file), a bare name in the folders of ProgramSearchPath(). Empty when
// none exists, so a caller can say where it looked before starting anything; a file found may
// still refuse to run.
std::string FindProgramFile(const std::string& word, const std::string& currentFolder);
// The folders a bare program name is looked for in, as a list in the form of PATH: the absolute
// folders of PATH (POSIX), or the system's default folders when PATH is not set.
std::string ProgramSearchPath();

// Starts the child. On failure nothing runs and error holds the reason. Call it from a thread
// that lives at least as long as the child should: on Linux the child is ended when the thread
// that started it ends, not only when the program does (the program starts its archiver on the
// main thread).
bool StartChild(const ProcessStart& start, ChildHandle& child, uint32_t& error);

// Writes input (when the child was started WithInput) and reads the output until it is closed
// by the child and by any process the child left running in the background; blocks meanwhile.
// Lines longer than 64 KiB are passed on in pieces. Closes both channel ends.
bool ServeChild(ChildHandle& child, const std::string& input, const OutputLineHandler& onLine,
                uint32_t& error);

// Blocks until the child has ended without releasing its id, so the id cannot be reused while
// another thread may still signal it.
bool WaitForChildEnd(const ChildHandle& child, uint32_t& error);

// Releases the ended child and tells how it ended. Afterwards the id is no longer valid.
bool ReapChild(ChildHandle& child, ChildStatus& status, uint32_t& error);

// Asks the child's process group to end (force: ends it at once). Safe from any thread as long
// as the child has not been reaped.
bool TerminateChildGroup(ProcessId id, bool force);

// The exit code of the platform's convention: a normal exit gives its code, an end by a signal
// 128 + the signal number.
int32_t ExitCodeOf(const ChildStatus& status);

// This process's id.
ProcessId CurrentProcessId();

// Ends this process at once with code, running no exit handlers (for another thread than the
// main one, which may be using anything at that moment).
[[noreturn]] void ExitProcessNow(int code);

}  // namespace platform
