#include "system/uExtProcess.h"

#include <mutex>

#include "diag/uLog.h"
#include "files/uCharset.h"
#include "files/uIOReport.h"

std::atomic<platform::ProcessId> ChildProcess{0};

namespace {

// Ending a child and releasing it take turns, so the id is never signalled after the system
// may have handed it to another process.
std::mutex ChildLock;
// Guarded by ChildLock: how often the running child was asked to end.
int TerminateRequests = 0;
// Guarded by ChildLock: the run is being ended, and no child starts any more.
bool Ending = false;

TProcessLogSink LogSink = nullptr;
// Read and written by the main thread only, after the child has been released.
bool lastInterrupted = false;

void LogDebug(const std::string& text) {
  if (LogSink != nullptr) {
    LogSink(text, mlDebug);
  } else {
    MainLogAdd(text, mlDebug);
  }
}

// Starts the child and publishes it in one step under the lock, so that EndChildProcesses
// either ends it or keeps it from starting (refused: the run is being ended).
bool StartAndPublish(const platform::ProcessStart& start, platform::ChildHandle& child,
                     uint32_t& error, bool& refused) {
  std::lock_guard<std::mutex> lock(ChildLock);
  refused = Ending;
  if (Ending || !platform::StartChild(start, child, error)) return false;
  TerminateRequests = 0;
  ChildProcess.store(child.Id);
  return true;
}

// Asks the running child to end; a second request for the same child ends it at once.
bool TerminateLocked() {
  const platform::ProcessId id = ChildProcess.load();
  if (id == 0) return false;
  ++TerminateRequests;
  return platform::TerminateChildGroup(id, TerminateRequests > 1);
}

// Withdraws the ended child before it is released; true when it had been asked to end.
bool Withdraw() {
  std::lock_guard<std::mutex> lock(ChildLock);
  ChildProcess.store(0);
  return TerminateRequests > 0;
}

// A child that still exits with 0 after being asked to end had finished its work.
int32_t ExitCodeAfter(const platform::ChildStatus& status, bool terminated) {
  if (terminated && (status.Signaled || status.Code != 0)) return 1;
  return platform::ExitCodeOf(status);
}

// Serves the child until it has ended; failures are reported and the run goes on.
void AwaitChild(platform::ChildHandle& child, const std::string* inputText,
                const std::string& logForm, const platform::OutputLineHandler* onOutput,
                bool outputInUtf8) {
  uint32_t error = 0;
  const std::string noInput;
  const platform::OutputLineHandler onLine = [onOutput, outputInUtf8](const std::string& raw) {
    std::string line = raw;
    if (outputInUtf8 && Utf8ToAnsiInPlace(line) == tsMalformed) line = raw;
    LogDebug(line);
    if (onOutput != nullptr && *onOutput) (*onOutput)(line);
  };
  if (!platform::ServeChild(child, inputText != nullptr ? *inputText : noInput, onLine, error)) {
    IOReport().Failed({error, logForm, TIOOperation::Process, {}});
  }
  if (!platform::WaitForChildEnd(child, error)) {
    IOReport().Failed({error, logForm, TIOOperation::Process, {}});
  }
}

}  // namespace

TArrayOfString SplitArchiverCommandLine(const std::string& commandLine) {
  TArrayOfString words;
  std::string word;
  bool quoted = false;
  bool inWord = false;  // a pair of quotes makes a word, even an empty one
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

int32_t RunProcess(const std::string& commandLine, const std::string& currentDirectory,
                   uint16_t showWindow, const std::string& logForm, const std::string* inputText,
                   const platform::OutputLineHandler* onOutput, bool outputInUtf8) {
  lastInterrupted = false;
  LogDebug("CreateProcess: " + logForm);
  LogDebug("ShowWindow: " + std::to_string(showWindow));
  platform::ProcessStart start;
  start.CommandLine = commandLine;
  start.Arguments = SplitArchiverCommandLine(commandLine);
  start.ShowWindow = showWindow;
  start.CurrentFolder = currentDirectory;
  start.WithInput = inputText != nullptr;
  platform::ChildHandle child;
  uint32_t error = 0;
  bool refused = false;
  if (!StartAndPublish(start, child, error, refused)) {
    if (refused) {
      LogDebug("Not started: the run is being ended.");
      lastInterrupted = true;
    } else {
      IOReport().Failed({error, logForm, TIOOperation::Process, {}});
    }
    return -1;
  }
  AwaitChild(child, inputText, logForm, onOutput, outputInUtf8);
  const bool terminated = Withdraw();
  int32_t result = -1;
  platform::ChildStatus status;
  if (platform::ReapChild(child, status, error)) {
    result = ExitCodeAfter(status, terminated);
    // A child that finished its work before the request took effect was not interrupted.
    lastInterrupted = terminated && (status.Signaled || status.Code != 0);
  } else {
    IOReport().Failed({error, logForm, TIOOperation::Process, {}});
  }
  LogDebug("ExitCode: " + std::to_string(result));
  return result;
}

bool LastProcessInterrupted() {
  return lastInterrupted;
}

bool TerminateChildProcess() {
  std::lock_guard<std::mutex> lock(ChildLock);
  return TerminateLocked();
}

bool EndChildProcesses() {
  std::lock_guard<std::mutex> lock(ChildLock);
  Ending = true;
  return TerminateLocked();
}

void SetProcessLogSink(TProcessLogSink sink) {
  LogSink = sink;
}
