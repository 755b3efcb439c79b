#include "diag/uLog.h"

#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "diag/uMsg.h"
#include "files/uCharset.h"
#include "files/uFile.h"
#include "files/uFiles.h"
#include "text/uEscape.h"
#include "text/uOutputFormat.h"

TLog* MainLog = nullptr;

namespace {

constexpr const char* kHeader = ";Local Date Time\tType\tMessage\r\n";
constexpr int kOpenAttempts = 9;

// Guards MainLog itself: a line from another thread waits while the log is opened or closed.
// Writers share it, so a thread that waits for an answer in the middle of its line (a failed
// write asks Retry or Ignore) never holds up another thread's line.
std::shared_mutex mainLogMutex;
// Set while this thread writes a log line: the file layer's traces of that write are dropped,
// so writing one line never writes another.
thread_local bool writingLog = false;

std::mutex& LossHandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

TLogLossHandler& LossHandler() {
  static TLogLossHandler handler;
  return handler;
}

class WritingLogScope {
 public:
  WritingLogScope() : previous_(writingLog) { writingLog = true; }
  ~WritingLogScope() { writingLog = previous_; }

 private:
  bool previous_;
};

}  // namespace

TLog::TLog(const std::string& fileName, TMessageLevel loggingLevel, bool immediate)
    : fileName_(fileName),
      file_(std::make_unique<TFile>()),
      immediate_(immediate),
      loggingLevel_(loggingLevel),
      owner_(std::this_thread::get_id()) {
  if (!OpenFile()) return;
  if (file_->FileSize() > kRotateSize) Rotate();
  if (file_->Opened() && file_->FileSize() == 0) WriteLine(kHeader);
  Add("Started", mlInformation);
}

// Up to nine names, each failed name extended by the attempt number: X.log, X1.log, X12.log...
bool TLog::OpenFile() {
  for (int n = 1; n <= kOpenAttempts; ++n) {
    if (file_->Open(fileName_, fmAppend, FILE_FLAG_SEQUENTIAL_SCAN)) return true;
    fileName_ = DelFileExt(fileName_) + std::to_string(n) + ExtractFileExt(fileName_);
  }
  return false;
}

void TLog::Rotate() {
  file_->Close(true, false);
  const std::string newName = DelFileExt(fileName_) + "_" +
                              DateToText(FileTimeToLocal(GetFileModified(fileName_)), osPlain) +
                              ExtractFileExt(fileName_);
  if (!FileExists(newName)) FileRename(fileName_, newName);
  file_->Open(fileName_, fmAppend, FILE_FLAG_SEQUENTIAL_SCAN);
}

TLog::~TLog() {
  Add("Finished", mlInformation);
  if (file_->Opened()) {
    Flush();
    WritingLogScope writing;
    file_->Close(true, false);
  }
  fileName_.clear();
}

bool TLog::Opened() const {
  return file_->Opened();
}

void TLog::Add(const std::string& line, TMessageLevel level) {
  AddTimed(platform::NowLocal(), line, level);
}

std::string TLog::Formatted(platform::TDateTime time, const std::string& line,
                            TMessageLevel level) {
  return DateTimeToText(time, 3, osPlain) + "\t" + MessageLevelLetter(level) + "\t" +
         EscapeText(line) + "\r\n";
}

void TLog::AddTimed(platform::TDateTime time, const std::string& line, TMessageLevel level) {
  if (level < loggingLevel_.load()) return;
  WriteLine(Formatted(time, line, level));
}

void TLog::WriteLine(const std::string& text) {
  if (text.empty()) return;
  WritingLogScope writing;
  const std::string bytes = AnsiToUtf8(text);
  for (;;) {
    uint32_t error = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!immediate_) {
        buffer_ += text;
        return;
      }
      if (!file_->Opened() || closed_) return;
      if (WriteWhole(bytes, error)) return;
    }
    if (!AskAfterFailure(error)) return LineLost(error);
  }
}

// One try without a question. A line that could not be written whole (a full disk) is cut off
// again, so the file never holds part of a line that the next line would run into.
bool TLog::WriteWhole(const std::string& bytes, uint32_t& error) {
  file_->AskOnError = false;
  const int64_t start = file_->FilePos();
  const bool written = file_->BlockWrite(bytes.data(), static_cast<int32_t>(bytes.size()));
  error = file_->LastError();
  if (!written && file_->FilePos() != start && file_->Seek(start)) file_->Truncate();
  file_->AskOnError = true;
  return written || error == 0;
}

// The question is asked without the log's lock, so that a line of another thread (the console
// handler's "Aborted by user.") is written meanwhile. Only the thread that opened the log asks:
// the handler's thread must never wait for an answer.
bool TLog::AskAfterFailure(uint32_t error) {
  if (std::this_thread::get_id() != owner_) return false;
  return IOErrorRetry(file_->TempFileName(), error);
}

bool TLog::Flush() {
  WritingLogScope writing;
  for (;;) {
    uint32_t error = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!file_->Opened() || closed_) return false;
      file_->AskOnError = false;
      if (!immediate_) {
        file_->Write(buffer_);
        buffer_.clear();
      }
      const bool flushed = file_->Flush();
      error = file_->LastError();
      file_->AskOnError = true;
      if (flushed || error == 0) return flushed;
    }
    if (!AskAfterFailure(error)) {
      LineLost(error);
      return false;
    }
  }
}

void TLog::LineLost(uint32_t error) {
  if (lossTold_.exchange(true)) return;
  const std::string message =
      ReplaceParam("The log %1 lacks lines: ", {fileName_}) + ErrorCodeToText(error) + ".";
  std::lock_guard<std::mutex> lock(LossHandlerMutex());
  if (LossHandler()) LossHandler()(message);
}

void SetLogLossHandler(TLogLossHandler handler) {
  std::lock_guard<std::mutex> lock(LossHandlerMutex());
  LossHandler() = std::move(handler);
}

void TLog::CloseForExit() {
  WritingLogScope writing;
  const std::string finished = mlInformation < loggingLevel_.load()
                                   ? std::string()
                                   : Formatted(platform::NowLocal(), "Finished", mlInformation);
  // "Finished" and the refusal of every later line in one step: a line another thread writes
  // meanwhile (the archiver's output) must not come after it. Nothing is asked here.
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_->Opened() || closed_) return;
  file_->AskOnError = false;
  if (immediate_) {
    uint32_t error = 0;
    if (!finished.empty()) WriteWhole(AnsiToUtf8(finished), error);
  } else {
    file_->Write(buffer_ + finished);
    buffer_.clear();
  }
  file_->Flush();
  file_->AskOnError = true;
  closed_ = true;
}

void MainLogAdd(const std::string& text, TMessageLevel level) {
  if (writingLog) return;
  std::shared_lock<std::shared_mutex> lock(mainLogMutex);
  if (MainLog != nullptr) MainLog->Add(text, level);
}

bool LogLevelEnabled(TMessageLevel level) {
  if (writingLog) return false;
  std::shared_lock<std::shared_mutex> lock(mainLogMutex);
  return MainLog != nullptr && level >= MainLog->LoggingLevel();
}

TMessageLevel StrToMessageLevel(const std::string& value) {
  if (value.empty()) return mlInformation;
  if (value[0] == '0') return mlNone;
  const std::string normalised = CapitalizeFirst(value);
  for (int i = 0; i < kMessageLevelCount && i < static_cast<int>(MessageLevelNames.size()); ++i) {
    if (MessageLevelNames[static_cast<size_t>(i)] == normalised) {
      return static_cast<TMessageLevel>(i);
    }
  }
  return mlInformation;
}

void SetLoggingLevel(const std::string& value) {
  std::shared_lock<std::shared_mutex> lock(mainLogMutex);
  if (MainLog != nullptr) MainLog->SetLoggingLevel(StrToMessageLevel(value));
}

std::string ConvertOldLog(const std::string& oldText) {
  static const std::string kMarks[] = {"S", "F"};
  static const std::string kWords[] = {"Started", "Finished"};
  std::string result = kHeader;
  int index = 1;
  const int length = static_cast<int>(oldText.size());
  while (index <= length) {
    const std::string line = ReadTextLine(oldText, index);
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    std::string first = line.substr(0, tab);
    const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    ReplaceMany(first, kMarks, kWords);
    result += rest + "\tI\t" + first + "\r\n";
  }
  return result;
}

namespace {

// An old log beside the program file (not in the folder it was started from) moves into place;
// it never replaces an existing main log, which keeps its lines.
void MoveOldLogForward() {
  const std::string oldName = ExtractPath(ExeFileName()) + ".log";
  if (!FileExists(oldName) || FileExists(MainLogFileName())) return;
  std::string text;
  if (!ReadStringFromFile(oldName, text)) return;
  if (text.empty() || text[0] == ';') {
    FileRename(oldName, MainLogFileName());
    return;
  }
  if (WriteStringToFile(MainLogFileName(), ConvertOldLog(text), false, fcUTF8) &&
      oldName != MainLogFileName()) {
    FileDelete(oldName);
  }
}

}  // namespace

void InitializeLog() {
  DirCreate(ExtractPath(MainLogFileName()));
  MoveOldLogForward();
  TLog* log = new TLog(MainLogFileName(), mlInformation, true);
  {
    std::unique_lock<std::shared_mutex> lock(mainLogMutex);
    MainLog = log;
  }
}

void FinishMainLogForExit() {
  // The main thread may be anywhere, waiting for an answer among others: no exclusive lock is
  // taken, the log only refuses every line after "Finished". The process ends right after.
  std::shared_lock<std::shared_mutex> lock(mainLogMutex);
  if (MainLog != nullptr) MainLog->CloseForExit();
}

void CloseMainLog() {
  TLog* log;
  {
    // A line of another thread that is being written finishes first; later ones are dropped.
    std::unique_lock<std::shared_mutex> lock(mainLogMutex);
    log = MainLog;
    MainLog = nullptr;
  }
  delete log;
}
