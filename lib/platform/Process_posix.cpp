#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "platform/OutputLines.h"
#include "platform/Process.h"

extern char** environ;

namespace platform {
namespace {

void CloseEnd(ChannelEnd& end) {
  if (end >= 0) close(static_cast<int>(end));
  end = -1;
}

// Moves a descriptor above standard input, output and error, so that redirecting those in the
// child never overwrites it (they can be free when the program was started with them closed).
bool AboveStdio(int& fd) {
  if (fd > 2) return true;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int reason = errno;
  close(fd);
  errno = reason;
  fd = moved;
  return fd >= 0;
}

// Both ends of one channel: the parent keeps Ours, the child gets Theirs.
struct Channel {
  int Ours = -1;
  int Theirs = -1;
  ~Channel() {
    if (Ours >= 0) close(Ours);
    if (Theirs >= 0) close(Theirs);
  }
};

// Output: a pipe the child writes to. Input: a socket pair, because sending on a socket can
// refuse SIGPIPE (MSG_NOSIGNAL) when the child ends without reading, where a pipe cannot.
bool OpenChannels(bool withInput, Channel& output, Channel& input) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  output.Ours = fds[0];
  output.Theirs = fds[1];
  if (withInput) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    input.Ours = fds[0];
    input.Theirs = fds[1];
  }
  return AboveStdio(output.Ours) && AboveStdio(output.Theirs) &&
         (!withInput || (AboveStdio(input.Ours) && AboveStdio(input.Theirs)));
}

// The attributes and file actions of one start, released on every path.
class SpawnPlan {
 public:
  SpawnPlan() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  // A session of its own gives a process group of its own and no controlling terminal, so a
  // program asking for a password reads standard input rather than the terminal. The caller
  // blocks the console signals in all threads but one; the child starts with none blocked.
  int SetAttributes() {
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE}) sigaddset(&defaults, s);
    int rc = posix_spawnattr_setsigmask(&attributes_, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes_, &defaults);
    if (rc == 0) {
      rc = posix_spawnattr_setflags(
          &attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    return rc;
  }

  // Standard input from the input channel or the null device, output and error into the
  // output channel, nothing else inherited.
  int SetFileActions(const std::string& folder, int inputEnd, int outputEnd) {
    int rc = inputEnd >= 0 ? posix_spawn_file_actions_adddup2(&actions_, inputEnd, 0)
                           : posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null",
                                                              O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions_, outputEnd, 1);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions_, outputEnd, 2);
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
    if (rc == 0 && !folder.empty()) {
      rc = posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
    }
    return rc;
  }

  int Spawn(const std::vector<std::string>& arguments, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return posix_spawnp(&pid, argv[0], &actions_, &attributes_, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

bool Retryable(int code) { return code == EINTR || code == EAGAIN || code == EWOULDBLOCK; }

// Reads what is there; closes the end at the end of the output.
bool ReadOutput(ChannelEnd& end, LineSplitter& lines, uint32_t& error) {
  char buffer[4096];
  const ssize_t n = read(static_cast<int>(end), buffer, sizeof buffer);
  if (n > 0) {
    lines.Feed(buffer, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && Retryable(errno)) return true;
  if (n < 0) error = static_cast<uint32_t>(errno);
  lines.Flush();
  CloseEnd(end);
  return n == 0;
}

// Sends the next part of the input; closes the end when all is sent or the child has gone.
void WriteInput(ChannelEnd& end, const std::string& input, size_t& sent) {
  if (sent < input.size()) {
    const ssize_t n =
        send(static_cast<int>(end), input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<size_t>(n);
    if (n < 0 && Retryable(errno)) return;
    if (n >= 0 && sent < input.size()) return;
  }
  CloseEnd(end);
}

}  // namespace

bool StartChild(const ProcessStart& start, ChildHandle& child, uint32_t& error) {
  child = ChildHandle();
  if (start.Arguments.empty() || start.Arguments[0].empty()) {
    error = ENOENT;
    return false;
  }
  Channel output;
  Channel input;
  if (!OpenChannels(start.WithInput, output, input)) {
    error = static_cast<uint32_t>(errno);
    return false;
  }
  SpawnPlan plan;
  int rc = plan.SetAttributes();
  if (rc == 0) rc = plan.SetFileActions(start.CurrentFolder, input.Theirs, output.Theirs);
  pid_t pid = 0;
  if (rc == 0) rc = plan.Spawn(start.Arguments, pid);
  if (rc != 0) {
    error = static_cast<uint32_t>(rc);
    return false;
  }
  child.Id = pid;
  child.OutputEnd = std::exchange(output.Ours, -1);
  child.InputEnd = std::exchange(input.Ours, -1);
  return true;
}

bool ServeChild(ChildHandle& child, const std::string& input, const OutputLineHandler& onLine,
                uint32_t& error) {
  LineSplitter lines(onLine);
  size_t sent = 0;
  bool ok = true;
  while (child.OutputEnd >= 0 || child.InputEnd >= 0) {
    pollfd fds[2] = {{static_cast<int>(child.OutputEnd), POLLIN, 0},
                     {static_cast<int>(child.InputEnd), POLLOUT, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      error = static_cast<uint32_t>(errno);
      ok = false;
      break;
    }
    if (fds[0].revents != 0 && !ReadOutput(child.OutputEnd, lines, error)) ok = false;
    if (fds[1].revents & POLLOUT) {
      WriteInput(child.InputEnd, input, sent);
    } else if (fds[1].revents != 0) {
      CloseEnd(child.InputEnd);  // the child closed its standard input
    }
  }
  CloseEnd(child.OutputEnd);
  CloseEnd(child.InputEnd);
  return ok;
}

bool WaitForChildEnd(const ChildHandle& child, uint32_t& error) {
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(child.Id), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) {
      error = static_cast<uint32_t>(errno);
      return false;
    }
  }
  return true;
}

bool ReapChild(ChildHandle& child, ChildStatus& status, uint32_t& error) {
  int raw = 0;
  pid_t rc;
  while ((rc = waitpid(child.Id, &raw, 0)) < 0 && errno == EINTR) {
  }
  child.Id = 0;
  if (rc < 0) {
    error = static_cast<uint32_t>(errno);
    return false;
  }
  status.Signaled = WIFSIGNALED(raw);
  status.Code = status.Signaled ? WTERMSIG(raw) : WEXITSTATUS(raw);
  return true;
}

bool TerminateChildGroup(ProcessId id, bool force) {
  if (id <= 0) return false;
  return kill(-id, force ? SIGKILL : SIGTERM) == 0;
}

int32_t ExitCodeOf(const ChildStatus& status) {
  return status.Signaled ? 128 + status.Code : status.Code;
}

ProcessId CurrentProcessId() { return getpid(); }

void ExitProcessNow(int code) {
  fflush(stdout);
  _exit(code);
}

}  // namespace platform
