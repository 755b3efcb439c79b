// Shared by every platform's process runner; no operating-system call belongs here.
#include "platform/OutputLines.h"

namespace platform {
namespace {

constexpr size_t kMaxLineLength = 64 * 1024;

}  // namespace

void LineSplitter::Feed(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      Flush();
    } else {
      pending_ += data[i];
      if (pending_.size() >= kMaxLineLength) Flush();
    }
  }
}

void LineSplitter::Flush() {
  if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
  if (!pending_.empty() && onLine_) onLine_(pending_);
  pending_.clear();
}

}  // namespace platform
