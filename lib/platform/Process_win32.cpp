#include <stdio.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Environment.h"
#include "platform/OutputLines.h"
#include "platform/Process.h"
#include "platform/Windows_win32.h"

namespace platform {
namespace {

// The process handles of the children not yet reaped, by id: the id of a process stays unused
// by others while a handle to it is open, so ending a child by its id never hits another.
struct RunningChild {
  ProcessId Id;
  HANDLE Process;
};
std::mutex RunningLock;
std::vector<RunningChild>* Running = nullptr;  // guarded by RunningLock; created on first use

void Register(ProcessId id, HANDLE process) {
  std::lock_guard<std::mutex> lock(RunningLock);
  if (Running == nullptr) Running = new std::vector<RunningChild>;
  Running->push_back(RunningChild{id, process});
}

// The handle of a running child; the caller holds RunningLock.
HANDLE ProcessOf(ProcessId id) {
  if (Running == nullptr) return nullptr;
  for (const RunningChild& c : *Running) {
    if (c.Id == id) return c.Process;
  }
  return nullptr;
}

HANDLE Unregister(ProcessId id) {
  std::lock_guard<std::mutex> lock(RunningLock);
  const HANDLE process = ProcessOf(id);
  if (Running != nullptr) {
    std::erase_if(*Running, [id](const RunningChild& c) { return c.Id == id; });
  }
  return process;
}

// The job every child runs in. It ends its processes when its last handle closes, and this
// program holds that handle until it ends, however it ends (the system closes the handles of a
// process that was killed), so no child outlives the program. Created on first use, never closed.
std::mutex JobLock;
HANDLE Job = nullptr;  // guarded by JobLock

HANDLE ChildJob() {
  std::lock_guard<std::mutex> lock(JobLock);
  if (Job != nullptr) return Job;
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);  // not inherited by the children
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    const DWORD reason = GetLastError();
    CloseHandle(job);
    SetLastError(reason);
    return nullptr;
  }
  Job = job;
  return Job;
}

// Puts the suspended child into the job and lets it run. When it cannot join the job it is ended
// before it ran: a child that could outlive the program might go on writing an archive that the
// program has already given up or removed. (Windows 8 and later nest jobs, so a program that
// runs in a job of its own can still put its children into one.)
bool RunInJob(HANDLE job, const PROCESS_INFORMATION& pi, uint32_t& error) {
  if (AssignProcessToJobObject(job, pi.hProcess) &&
      ResumeThread(pi.hThread) != static_cast<DWORD>(-1)) {
    return true;
  }
  FailWith(error);
  TerminateProcess(pi.hProcess, 1);
  WaitForSingleObject(pi.hProcess, INFINITE);
  return false;
}

void CloseEnd(ChannelEnd& end) {
  if (end != -1) CloseHandle(reinterpret_cast<HANDLE>(end));
  end = -1;
}

// The program file of the first word: a word with a folder is taken as it is ("7z.exe" added
// when it names no file), a bare name is looked for in PATH only. Empty when not found.
std::wstring ProgramFile(const std::string& word) {
  const std::wstring name = Wide(word);
  if (word.find_first_of("\\/:") != std::string::npos) {
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW((name + L".exe").c_str()) != INVALID_FILE_ATTRIBUTES) {
      return name + L".exe";
    }
    return name;
  }
  const std::wstring path = Wide(GetEnvOr("PATH"));
  if (path.empty()) return {};
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = SearchPathW(path.c_str(), name.c_str(), L".exe",
                                static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (n == 0) return {};
    if (n < found.size()) {
      found.resize(n);
      return found;
    }
    found.resize(n);
  }
}

// The two handles the child inherits, and nothing else of this process.
class InheritedHandles {
 public:
  InheritedHandles(HANDLE input, HANDLE output) : handles_{input, output} {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (size > 0 && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      list_ = list;
      if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_,
                                     sizeof handles_, nullptr, nullptr)) {
        DeleteProcThreadAttributeList(list_);
        list_ = nullptr;
      }
    }
  }
  ~InheritedHandles() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  // Null when the system cannot restrict inheritance; the child then inherits every
  // inheritable handle, and this program makes none but these two.
  LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }

 private:
  HANDLE handles_[2];
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Both ends of one channel: the parent keeps Ours, the child gets Theirs.
struct Channel {
  HANDLE Ours = nullptr;
  HANDLE Theirs = nullptr;
  ~Channel() {
    if (Ours != nullptr) CloseHandle(Ours);
    if (Theirs != nullptr) CloseHandle(Theirs);
  }
};

bool OpenChannels(bool withInput, Channel& output, Channel& input) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(&output.Ours, &output.Theirs, &inherit, 0) ||
      !SetHandleInformation(output.Ours, HANDLE_FLAG_INHERIT, 0)) {
    return false;
  }
  if (!withInput) {
    input.Theirs = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    if (input.Theirs == INVALID_HANDLE_VALUE) input.Theirs = nullptr;
    return input.Theirs != nullptr;
  }
  return CreatePipe(&input.Theirs, &input.Ours, &inherit, 0) &&
         SetHandleInformation(input.Ours, HANDLE_FLAG_INHERIT, 0);
}

// The console start-up record: a console of 128 x 1024 characters in a 1024 x 400 window,
// light grey on blue, shown as the caller says; standard handles from the channels.
STARTUPINFOW ConsoleStartup(uint16_t showWindow, HANDLE input, HANDLE output) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESIZE | STARTF_USECOUNTCHARS |
               STARTF_USEFILLATTRIBUTE | STARTF_USESTDHANDLES;
  si.dwXCountChars = 128;
  si.dwYCountChars = 1024;
  si.dwXSize = 1024;
  si.dwYSize = 400;
  si.dwFillAttribute = FOREGROUND_INTENSITY | BACKGROUND_BLUE;
  si.wShowWindow = showWindow;
  si.hStdInput = input;
  si.hStdOutput = output;
  si.hStdError = output;
  return si;
}

}  // namespace

std::string FindProgramFile(const std::string& word, const std::string& /*currentFolder*/) {
  // CreateProcess takes a relative program name from this process's current folder.
  const std::wstring program = word.empty() ? L"" : ProgramFile(word);
  if (program.empty()) return {};
  const DWORD attributes = GetFileAttributesW(program.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return {};
  }
  return Narrow(program);
}

std::string ProgramSearchPath() { return GetEnvOr("PATH"); }

bool StartChild(const ProcessStart& start, ChildHandle& child, uint32_t& error) {
  child = ChildHandle();
  const std::wstring program =
      start.Arguments.empty() || start.Arguments[0].empty() ? L"" : ProgramFile(start.Arguments[0]);
  if (program.empty()) {
    error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  const HANDLE job = ChildJob();
  if (job == nullptr) return FailWith(error);
  Channel output;
  Channel input;
  if (!OpenChannels(start.WithInput, output, input)) return FailWith(error);
  const InheritedHandles inherited(input.Theirs, output.Theirs);
  STARTUPINFOEXW si{};
  si.StartupInfo = ConsoleStartup(start.ShowWindow, input.Theirs, output.Theirs);
  DWORD flags = CREATE_NEW_CONSOLE | CREATE_SUSPENDED | NORMAL_PRIORITY_CLASS;
  if (inherited.List() != nullptr) {
    si.StartupInfo.cb = sizeof si;
    si.lpAttributeList = inherited.List();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  std::wstring commandLine = Wide(start.CommandLine);
  const std::wstring folder = Wide(start.CurrentFolder);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si.StartupInfo, &pi)) {
    return FailWith(error);
  }
  const bool running = RunInJob(job, pi, error);
  CloseHandle(pi.hThread);
  if (!running) {
    CloseHandle(pi.hProcess);
    return false;
  }
  Register(static_cast<ProcessId>(pi.dwProcessId), pi.hProcess);
  child.Id = static_cast<ProcessId>(pi.dwProcessId);
  child.OutputEnd = reinterpret_cast<ChannelEnd>(std::exchange(output.Ours, nullptr));
  if (start.WithInput)
    child.InputEnd = reinterpret_cast<ChannelEnd>(std::exchange(input.Ours, nullptr));
  return true;
}

bool ServeChild(ChildHandle& child, const std::string& input, const OutputLineHandler& onLine,
                uint32_t& error) {
  // Anonymous pipes have no waiting on both at once: the input goes from a thread of its own.
  std::thread writer;
  if (child.InputEnd != -1) {
    const auto end = reinterpret_cast<HANDLE>(std::exchange(child.InputEnd, -1));
    writer = std::thread([end, &input] {
      size_t sent = 0;
      DWORD n = 0;
      // Stops when all is sent or the child has closed its end.
      while (sent < input.size() &&
             ::WriteFile(end, input.data() + sent,
                         static_cast<DWORD>(std::min<size_t>(input.size() - sent, 1 << 16)), &n,
                         nullptr)) {
        sent += n;
      }
      CloseHandle(end);
    });
  }
  LineSplitter lines(onLine);
  bool ok = true;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(child.OutputEnd), buffer, sizeof buffer, &n,
                    nullptr)) {
      if (GetLastError() != ERROR_BROKEN_PIPE) ok = FailWith(error);
      break;
    }
    if (n == 0) break;
    lines.Feed(buffer, n);
  }
  lines.Flush();
  CloseEnd(child.OutputEnd);
  if (writer.joinable()) writer.join();
  return ok;
}

bool WaitForChildEnd(const ChildHandle& child, uint32_t& error) {
  HANDLE process;
  {
    std::lock_guard<std::mutex> lock(RunningLock);
    process = ProcessOf(child.Id);
  }
  if (process == nullptr) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  return WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 || FailWith(error);
}

bool ReapChild(ChildHandle& child, ChildStatus& status, uint32_t& error) {
  const HANDLE process = Unregister(child.Id);
  child.Id = 0;
  if (process == nullptr) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  DWORD code = 0;
  const bool ok = GetExitCodeProcess(process, &code) != FALSE || FailWith(error);
  CloseHandle(process);
  status.Signaled = false;
  status.Code = static_cast<int32_t>(code);
  return ok;
}

// A console program in a console of its own cannot be asked to end: both ways end it at once,
// with exit code 1.
bool TerminateChildGroup(ProcessId id, bool) {
  std::lock_guard<std::mutex> lock(RunningLock);
  const HANDLE process = ProcessOf(id);
  return process != nullptr && TerminateProcess(process, 1) != FALSE;
}

int32_t ExitCodeOf(const ChildStatus& status) {
  return status.Code;
}

ProcessId CurrentProcessId() {
  return static_cast<ProcessId>(GetCurrentProcessId());
}

void ExitProcessNow(int code) {
  fflush(stdout);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  for (;;) Sleep(INFINITE);
}

}  // namespace platform
