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

std::string RealPath(const std::string& path) {
  const HANDLE h = CreateFileW(Wide(path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::wstring result(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, result.data(), static_cast<DWORD>(result.size()),
                                      FILE_NAME_NORMALIZED);
  if (n >= result.size()) {
    result.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, result.data(), static_cast<DWORD>(result.size()),
                                  FILE_NAME_NORMALIZED);
  }
  CloseHandle(h);
  if (n == 0 || n >= result.size()) return {};
  result.resize(n);
  // "\\?\C:\x" names C:\x, and "\\?\UNC\server\share" names \\server\share.
  if (result.starts_with(L"\\\\?\\UNC\\")) return Narrow(L"\\" + result.substr(7));
  if (result.starts_with(L"\\\\?\\")) return Narrow(result.substr(4));
  return Narrow(result);
}

}  // namespace platform
