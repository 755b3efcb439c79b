// The abstract logger: a component handed a TLogger writes to it without knowing which kind
// of log it is.
#pragma once

#include <mutex>
#include <string>

#include "diag/uTypes.h"
#include "platform/Clock.h"

class TLogger {
 public:
  virtual ~TLogger() = default;
  // Records line at level, stamped with the current local date and time.
  virtual void Add(const std::string& line, TMessageLevel level) = 0;
  // Records line at level with the given time stamp.
  virtual void AddTimed(platform::TDateTime time, const std::string& line,
                        TMessageLevel level) = 0;
};

// A logger that several threads may share: it hands their lines, one at a time, to a logger
// that only one thread may use (or to none).
class TSerialLogger final : public TLogger {
 public:
  explicit TSerialLogger(TLogger* inner) : FInner(inner) {}
  void Add(const std::string& line, TMessageLevel level) override {
    if (FInner == nullptr) return;
    const std::lock_guard<std::mutex> hold(FLock);
    FInner->Add(line, level);
  }
  void AddTimed(platform::TDateTime time, const std::string& line,
                TMessageLevel level) override {
    if (FInner == nullptr) return;
    const std::lock_guard<std::mutex> hold(FLock);
    FInner->AddTimed(time, line, level);
  }

 private:
  TLogger* FInner;
  std::mutex FLock;
};
