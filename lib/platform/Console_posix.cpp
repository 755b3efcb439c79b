#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <array>

#include "platform/Console.h"

namespace platform {
namespace {

// A read of standard input waits on this pipe too: InterruptConsoleRead writes into it. Both
// ends -1 when no pipe could be made; a read then waits for its line alone.
const std::array<int, 2>& WakePipe() {
  static const std::array<int, 2> ends = [] {
    std::array<int, 2> made{-1, -1};
    if (pipe2(made.data(), O_CLOEXEC | O_NONBLOCK) != 0) made = {-1, -1};
    return made;
  }();
  return ends;
}

// Drops the wake-ups meant for an earlier read.
void DrainWakePipe() {
  char bytes[16];
  while (read(WakePipe()[0], bytes, sizeof bytes) > 0) {
  }
}

// Waits until standard input can be read (a byte, its end or an error); false when woken.
bool WaitForInput() {
  pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {WakePipe()[0], POLLIN, 0}};
  while (poll(waits, 2, -1) < 0) {
    if (errno != EINTR) return true;  // the read reports what is wrong
  }
  return (waits[1].revents & POLLIN) == 0;
}

}  // namespace

void PrepareConsoleStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
  }
  signal(SIGPIPE, SIG_IGN);
}

void WriteConsoleLine(const std::string& text) {
  std::string line = text;
  line += '\n';
  fwrite(line.data(), 1, line.size(), stdout);
  if (fflush(stdout) != 0) clearerr(stdout);
}

ConsoleRead ReadConsoleLine(std::string& line) {
  line.clear();
  // Byte by byte from the descriptor: nothing beyond the line is taken from the input, so a
  // child process or a later question still finds the rest.
  char c;
  bool any = false;
  for (;;) {
    if (!WaitForInput()) {
      DrainWakePipe();
      line.clear();
      return ConsoleRead::Interrupted;
    }
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!any) return ConsoleRead::End;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ConsoleRead::Line;
}

void ForgetConsoleInterrupts() {
  DrainWakePipe();
}

void InterruptConsoleRead() {
  const char wake = 1;
  [[maybe_unused]] const ssize_t written = write(WakePipe()[1], &wake, 1);
}

bool InputIsTerminal() {
  if (isatty(STDIN_FILENO) != 1) return false;
  // A background job ("quorvel ... &" in a shell with job control) would be stopped by its
  // first read of the terminal, and wait there: nobody is at the terminal for it. A terminal
  // that is not this process's controlling one has no foreground group to ask.
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

}  // namespace platform

namespace platform {

// A terminal's window belongs to the terminal program, not to this process.
WindowId FindConsoleWindow() {
  return 0;
}

void HideWindow(WindowId) {}

}  // namespace platform
