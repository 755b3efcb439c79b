// What the file layer (and the child processes of uExtProcess) tells about its work: a failed
// operation as a value (code, name, operation), the warnings and traces of the layer, and the
// question whether to retry. The layer decides nothing about how that is shown: the program
// installs a report (the console and the log); without one nothing is shown and nothing is
// retried. (S4: every failure reaches the report; S5: without a report nothing waits.)
#pragma once

#include <cstdint>
#include <string>

#include "text/uStrings.h"

// What was being done when a system call failed.
enum class TIOOperation : uint8_t {
  Access,        // opening, reading, writing, seeking, closing a file, or a folder's state
  Copy,          // Name copied to Destination
  Rename,        // Name moved to Destination
  Delete,
  CreateFolder,
  ListFolder,
  HandleSize,    // the size of an open file (no name)
  Process,       // starting or waiting for a child process (Name: its command line as shown)
};

struct TIOError {
  uint32_t Code = 0;  // the system's error code
  std::string Name;
  TIOOperation Operation = TIOOperation::Access;
  std::string Destination;  // Copy and Rename
};

class TIOReport {
 public:
  // A failed operation; nothing is asked.
  virtual void Failed(const TIOError& error) = 0;
  // A failed operation that can be tried again: true for Retry.
  virtual bool AskRetry(const TIOError& error) = 0;
  // A warning; "%1", "%2" stand for the arguments.
  virtual void Warning(const std::string& text, const TArrayOfString& args) = 0;
  // Whether traces are wanted, and one trace line.
  virtual bool Tracing() = 0;
  virtual void Trace(const std::string& text) = 0;

 protected:
  ~TIOReport() = default;
};

// The report in use: the installed one, or one that shows nothing and never retries.
TIOReport& IOReport();
// Installed by the program before start-up, removed (nullptr) after shut-down.
void SetIOReport(TIOReport* report);
