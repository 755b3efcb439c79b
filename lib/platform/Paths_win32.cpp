/*
 * Implements the path conventions for Windows with the wide-character file functions. RealPath and
 * IdentityOf open the object for its attributes alone and query the handle. LinkTargetPath checks
 * the reparse tag before resolving the trimmed name.
 */
#include "platform/Paths.h"
#include "platform/Windows_win32.h"

namespace platform {

char PathDelimiter() {
  return '\\';
}

bool IsFolderSeparator(char c) {
  return c == '\\' || c == '/';
}

PathForm FormOfPath(const std::string& path) {
  // Checked before the single-backslash case, which would also match "\\server".
  if (path.starts_with("\\\\")) return PathForm::Complete;  // a network path
  if (path.starts_with("\\")) return PathForm::DriveRelative;
  if (path.size() >= 2 && path[1] == ':') return PathForm::Complete;
  return PathForm::Relative;
}

const char* ExecutableExtension() {
  return ".exe";
}

bool FileNamesIgnoreCase() {
  return true;
}

// GetModuleFileNameW cuts a long path and returns the buffer size. Only n < size means the path
// fit; otherwise the buffer grows from 260 to 520 to 1040 and so on.
std::wstring RunningModuleFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string RunningProgramPath() {
  return Narrow(RunningModuleFile());
}

namespace {

std::wstring WithoutTrailingSeparators(const std::string& path) {
  std::wstring named = Wide(path);
  // "C:\" and "\" keep their root separator.
  while (named.size() > 1 && (named.back() == L'\\' || named.back() == L'/') &&
         !(named.size() == 3 && named[1] == L':')) {
    named.pop_back();
  }
  return named;
}

// Opened for its attributes alone, a folder too.
HANDLE OpenForAttributes(const std::wstring& path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::string RealPath(const std::string& path) {
  const HANDLE h = OpenForAttributes(Wide(path));
  if (h == INVALID_HANDLE_VALUE) return {};
  std::wstring result(MAX_PATH, L'\0');
  // When the buffer is too small, the call returns the size needed including the null, so the
  // retry uses n + 1.
  DWORD n = GetFinalPathNameByHandleW(h, result.data(), static_cast<DWORD>(result.size()),
                                      FILE_NAME_NORMALIZED);
  if (n >= result.size()) {
    result.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, result.data(), static_cast<DWORD>(result.size()),
                                  FILE_NAME_NORMALIZED);
  }
  CloseHandle(h);
  // A second call that still did not fit is also treated as failure.
  if (n == 0 || n >= result.size()) return {};
  result.resize(n);
  // "\\?\C:\x" names C:\x, and "\\?\UNC\server\share" names \\server\share.
  if (result.starts_with(L"\\\\?\\UNC\\")) return Narrow(L"\\" + result.substr(7));
  if (result.starts_with(L"\\\\?\\")) return Narrow(result.substr(4));
  return Narrow(result);
}

std::string LinkTargetPath(const std::string& path) {
  const std::wstring named = WithoutTrailingSeparators(path);
  WIN32_FIND_DATAW data{};
  // The find data describes the name itself, not its target. When the reparse-point attribute is
  // set, dwReserved0 holds the reparse tag.
  const HANDLE find = FindFirstFileW(named.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return {};
  FindClose(find);
  // Other reparse points (deduplicated or cloud files) are ordinary files to the user.
  const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                    (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                     data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
  // Mount-point tags are junctions. RealPath follows the link, giving empty when the target is
  // missing.
  return link ? RealPath(Narrow(named)) : std::string();
}

bool IdentityOf(const std::string& path, FileIdentity& identity) {
  const HANDLE h = OpenForAttributes(Wide(path));
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(h, &info) != 0;
  // Closed before the result is checked, so the handle is released on both paths.
  CloseHandle(h);
  if (!read) return false;
  identity.Volume = info.dwVolumeSerialNumber;
  // The file index comes in two 32-bit halves, joined into one 64-bit value.
  identity.File = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace platform
