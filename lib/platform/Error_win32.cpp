/*
 * Maps the platform error interface onto Win32: codes come from GetLastError and texts from
 * FormatMessageW.
 */
#include "platform/Error.h"
#include "platform/Windows_win32.h"

namespace platform {

uint32_t LastErrorCode() {
  return static_cast<uint32_t>(GetLastError());
}

std::string SystemErrorText(uint32_t code) {
  wchar_t buffer[260];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, buffer, 260, nullptr);
  // A failed FormatMessageW returns 0, which gives empty text; the text is not trimmed here.
  return Narrow(std::wstring_view(buffer, n));
}

uint32_t ErrorPathNotFound() {
  return ERROR_PATH_NOT_FOUND;
}
uint32_t ErrorSharingViolation() {
  return ERROR_SHARING_VIOLATION;
}
uint32_t ErrorAccessDenied() {
  return ERROR_ACCESS_DENIED;
}
uint32_t ErrorFileExists() {
  return ERROR_FILE_EXISTS;
}

}  // namespace platform
