#include <errno.h>
#include <string.h>

#include "platform/Error.h"

namespace platform {

uint32_t LastErrorCode() { return static_cast<uint32_t>(errno); }

std::string SystemErrorText(uint32_t code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in the buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  return text != nullptr ? text : "";
}

uint32_t ErrorPathNotFound() { return ENOENT; }
uint32_t ErrorSharingViolation() { return EWOULDBLOCK; }
uint32_t ErrorAccessDenied() { return EACCES; }
uint32_t ErrorFileExists() { return EEXIST; }

}  // namespace platform
