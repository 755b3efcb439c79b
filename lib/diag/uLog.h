// The log file: one UTF-8 line per message with time stamp, level letter and escaped text.
// The main log is opened at start-up; every unit writes to it through MainLogAdd. The log has
// a lock, so a line written from another thread (the console control handler) waits for the
// line being written and is neither dropped nor mixed into it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "diag/uLogger.h"
#include "diag/uTypes.h"

class TFile;

class TLog : public TLogger {
 public:
  // Opens or creates fileName for appending (trying fileName1, fileName12, ... when it is in
  // use), rotates a file above 4 MiB, writes the header to a new file and logs "Started".
  TLog(const std::string& fileName, TMessageLevel loggingLevel, bool immediate);
  // Logs "Finished", flushes and closes.
  ~TLog() override;
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  void Add(const std::string& line, TMessageLevel level) override;
  void AddTimed(platform::TDateTime time, const std::string& line, TMessageLevel level) override;
  // Writes the collected lines (when not immediate) and forces the file to disk.
  bool Flush();
  // Writes one finished line, converted to UTF-8, in one system write. A failed write asks
  // Retry or Ignore without holding the log's lock.
  void WriteLine(const std::string& text);
  // Logs "Finished", flushes and refuses every later line; for a process about to end from
  // another thread than the one using the log.
  void CloseForExit();

  const std::string& FileName() const { return fileName_; }
  bool Opened() const;
  TMessageLevel LoggingLevel() const { return loggingLevel_.load(); }
  void SetLoggingLevel(TMessageLevel level) { loggingLevel_.store(level); }

  // Files above this size are moved aside when the log is opened.
  static constexpr int64_t kRotateSize = 4194304;

 private:
  static std::string Formatted(platform::TDateTime time, const std::string& line,
                               TMessageLevel level);
  bool OpenFile();
  void Rotate();
  bool WriteWhole(const std::string& bytes, uint32_t& error);
  bool AskAfterFailure(uint32_t error);
  // A line is lost for good: said once per log (S4).
  void LineLost(uint32_t error);

  std::string buffer_;
  std::string fileName_;
  std::unique_ptr<TFile> file_;
  bool immediate_;
  std::atomic<TMessageLevel> loggingLevel_;
  std::thread::id owner_;  // the thread that may ask the user about a failed write
  bool closed_ = false;    // after CloseForExit
  std::atomic<bool> lossTold_{false};
  std::mutex mutex_;
};

// Told the message to show when a log first loses a line (a full disk, a failed write): the log
// cannot say so itself, so the run shows it on the console and counts it (S4). Called on the
// thread that lost the line, without the log's lock; an empty handler tells nobody.
using TLogLossHandler = std::function<void(const std::string& message)>;
void SetLogLossHandler(TLogLossHandler handler);

// The main log, or none before InitializeLog and after shut-down.
extern TLog* MainLog;

// Logs text at level in the main log; nothing when the main log is not open.
void MainLogAdd(const std::string& text, TMessageLevel level);
// True when the main log is open and level is at or above its logging level.
bool LogLevelEnabled(TMessageLevel level);

// Opens the main log at MainLogFileName(), moving an old log of the program's folder forward.
void InitializeLog();
// Closes and frees the main log, if it is still open.
void CloseMainLog();
// For a process that ends at once from another thread: writes "Finished", flushes the main log
// to disk and keeps every later line out, without freeing anything another thread may use.
void FinishMainLogForExit();

// The level named by a value of the Log parameter.
TMessageLevel StrToMessageLevel(const std::string& value);
// Handler of the Log parameter.
void SetLoggingLevel(const std::string& value);
// The text of an old-format log converted to this format.
std::string ConvertOldLog(const std::string& oldText);
