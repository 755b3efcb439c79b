// Operating-system error codes and their texts.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The code of the last failed call of this thread (errno on POSIX).
uint32_t LastErrorCode();
// The system's text for a code; empty when the system has none.
std::string SystemErrorText(uint32_t code);

// Codes the units above need to tell apart.
uint32_t ErrorPathNotFound();
uint32_t ErrorSharingViolation();
uint32_t ErrorAccessDenied();
uint32_t ErrorFileExists();

}  // namespace platform
