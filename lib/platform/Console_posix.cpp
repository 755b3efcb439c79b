#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include "platform/Console.h"

namespace platform {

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

bool ReadConsoleLine(std::string& line) {
  line.clear();
  // Byte by byte from the descriptor: nothing beyond the line is taken from the input, so a
  // child process or a later question still finds the rest.
  char c;
  bool any = false;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace platform

namespace platform {

// A terminal's window belongs to the terminal program, not to this process.
WindowId FindConsoleWindow() {
  return 0;
}

void HideWindow(WindowId) {}

}  // namespace platform
