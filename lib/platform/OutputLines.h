// For the process sources of this folder: cuts a child's output stream into lines.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Process.h"

namespace platform {

// A carriage return before the line end is dropped; a line longer than 64 KiB is passed on in
// pieces, so a child that never ends a line cannot make the reader hold unbounded memory.
class LineSplitter {
 public:
  explicit LineSplitter(const OutputLineHandler& onLine) : onLine_(onLine) {}

  void Feed(const char* data, size_t size);
  // Passes on what is pending as a last line.
  void Flush();

 private:
  const OutputLineHandler& onLine_;
  std::string pending_;
};

}  // namespace platform
