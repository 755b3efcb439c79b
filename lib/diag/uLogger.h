// The abstract logger: a component handed a TLogger writes to it without knowing which kind
// of log it is.
#pragma once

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
