#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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
// refuse SIGPIPE (MSG_NOSIGNAL) when the child ends without reading, where a pipe cannot; without
// input the child reads the null device.
bool OpenChannels(bool withInput, Channel& output, Channel& input) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  output.Ours = fds[0];
  output.Theirs = fds[1];
  if (withInput) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    input.Ours = fds[0];
    input.Theirs = fds[1];
  } else {
    input.Theirs = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input.Theirs < 0) return false;
  }
  return AboveStdio(output.Ours) && AboveStdio(output.Theirs) && AboveStdio(input.Theirs) &&
         (!withInput || AboveStdio(input.Ours));
}

// The folders a bare name is looked for in: the absolute folders of PATH (never a relative
// one, which would mean the current folder); without PATH the system's default folders.
std::vector<std::string> SearchFolders() {
  const char* value = getenv("PATH");
  const std::string path = value != nullptr ? value : "/bin:/usr/bin";
  std::vector<std::string> folders;
  size_t begin = 0;
  for (;;) {
    const size_t end = std::min(path.find(':', begin), path.size());
    const std::string folder = path.substr(begin, end - begin);
    if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
    if (end == path.size()) return folders;
    begin = end + 1;
  }
}

// The files that may hold the program, in the order they are tried: a name with a folder as it
// is, a bare name in each search folder.
std::vector<std::string> ProgramCandidates(const std::string& name) {
  if (name.find('/') != std::string::npos) return {name};
  std::vector<std::string> candidates;
  for (const std::string& folder : SearchFolders()) {
    candidates.push_back(folder + (folder.back() == '/' ? "" : "/") + name);
  }
  return candidates;
}

// Everything the child needs, made before the fork: a child of a program with several threads
// may only make async-signal-safe calls until it runs the program (no allocation, no lock).
struct ChildPlan {
  std::vector<const char*> Candidates;  // the program files to try, null-terminated
  std::vector<char*> Argv;              // null-terminated
  const char* Folder = nullptr;         // null keeps the parent's
  int Input = -1;                       // all three above standard error
  int Output = -1;
  int Report = -1;  // the child writes the errno of a failed start here; closed by the exec
  pid_t Parent = 0;
  int DescriptorLimit = 0;
};

// In the child: writes the reason of the failure for the parent and ends.
[[noreturn]] void FailInChild(const ChildPlan& plan, int code) {
  while (write(plan.Report, &code, sizeof code) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// In the child, with all signals blocked: the parent's handlers must not run here, so every
// caught signal takes its default before the mask is cleared (the program starts with none
// blocked). Ignored signals stay ignored, except the console ones, which take their default.
void ResetSignals() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) != 0 || current.sa_handler == SIG_DFL) continue;
    const bool console =
        s == SIGINT || s == SIGHUP || s == SIGTERM || s == SIGQUIT || s == SIGPIPE;
    if (current.sa_handler != SIG_IGN || console) sigaction(s, &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child: no descriptor of the parent but the three standard ones reaches the program.
// The report channel stays open until the exec closes it.
void CloseInherited(const ChildPlan& plan) {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int fd = 3; fd < plan.DescriptorLimit; ++fd) {  // kernels before 5.11
    if (fd != plan.Report) close(fd);
  }
}

// In the child: runs the program or reports why it cannot. Like execvp: a file that is not
// there is passed over, one that may not be run is remembered and reported when no other runs.
[[noreturn]] void RunChild(const ChildPlan& plan) {
  // A session of its own gives a process group of its own and no controlling terminal, so a
  // program asking for a password reads standard input rather than the terminal.
  setsid();
  ResetSignals();
  if (dup2(plan.Input, 0) < 0 || dup2(plan.Output, 1) < 0 || dup2(plan.Output, 2) < 0) {
    FailInChild(plan, errno);
  }
  CloseInherited(plan);
  if (plan.Folder != nullptr && chdir(plan.Folder) != 0) FailInChild(plan, errno);
#ifdef __linux__
  // The child ends with this program, however it ends (even by SIGKILL). The signal comes when
  // the thread that forked ends; if the parent is gone already, it came before it was asked.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) FailInChild(plan, errno);
  if (getppid() != plan.Parent) _exit(127);
#endif
  int reason = ENOENT;
  bool denied = false;
  for (size_t i = 0; plan.Candidates[i] != nullptr; ++i) {
    execve(plan.Candidates[i], plan.Argv.data(), environ);
    reason = errno;
    if (reason == EACCES) {
      denied = true;
    } else if (reason != ENOENT && reason != ENOTDIR && reason != ESTALE && reason != ENODEV &&
               reason != ETIMEDOUT) {
      break;
    }
  }
  FailInChild(plan, denied ? EACCES : reason);
}

// Forks and runs the child; waits only until the program runs or has failed to. 0 or the errno.
int ForkChild(ChildPlan& plan, pid_t& pid) {
  Channel report;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  report.Ours = fds[0];
  report.Theirs = fds[1];
  if (!AboveStdio(report.Ours) || !AboveStdio(report.Theirs)) return errno;
  plan.Report = report.Theirs;
  rlimit limit{};
  plan.DescriptorLimit = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < (1u << 20)
                             ? static_cast<int>(limit.rlim_cur)
                             : (1 << 20);
  plan.Parent = getpid();
  // Blocked across the fork, so no handler of this program runs in the child.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid = fork();
  if (pid == 0) RunChild(plan);
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return forkError;
  close(std::exchange(report.Theirs, -1));
  int code = 0;
  ssize_t n;
  while ((n = read(report.Ours, &code, sizeof code)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return 0;  // the exec closed the channel: the program runs
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return code != 0 ? code : EIO;
}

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

std::string FindProgramFile(const std::string& word, const std::string& currentFolder) {
  if (word.empty()) return {};
  // A relative name with a folder is run from the child's current folder.
  const bool fromFolder = word[0] != '/' && word.find('/') != std::string::npos;
  const std::string name = fromFolder && !currentFolder.empty()
                               ? currentFolder + (currentFolder.back() == '/' ? "" : "/") + word
                               : word;
  for (const std::string& candidate : ProgramCandidates(name)) {
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return candidate;
  }
  return {};
}

std::string ProgramSearchPath() {
  std::string path;
  for (const std::string& folder : SearchFolders()) path += (path.empty() ? "" : ":") + folder;
  return path;
}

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
  const std::vector<std::string> candidates = ProgramCandidates(start.Arguments[0]);
  if (candidates.empty()) {
    error = ENOENT;
    return false;
  }
  ChildPlan plan;
  for (const std::string& c : candidates) plan.Candidates.push_back(c.c_str());
  plan.Candidates.push_back(nullptr);
  for (const std::string& a : start.Arguments) plan.Argv.push_back(const_cast<char*>(a.c_str()));
  plan.Argv.push_back(nullptr);
  if (!start.CurrentFolder.empty()) plan.Folder = start.CurrentFolder.c_str();
  plan.Input = input.Theirs;
  plan.Output = output.Theirs;
  pid_t pid = 0;
  const int rc = ForkChild(plan, pid);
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
