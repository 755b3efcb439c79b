/*
 * Implements the folder operations of platform/Dir.h on Windows with wide-character Win32 calls,
 * converting paths with Wide and Narrow and reporting failures through FailWith or an explicit
 * code. Every folder path handed back for the current, temp, application-data and home folders
 * passes through WithoutTrailingSeparator, so a caller can append "\\" and a name. The temp and
 * application-data folders come from an environment variable, or else from a subfolder of the
 * Windows folder. Removal and private-folder preparation both read the attributes first and refuse
 * a reparse point.
 */
#include "platform/Dir.h"
#include "platform/Environment.h"
#include "platform/Windows_win32.h"

namespace platform {
namespace {

std::string WithoutTrailingSeparator(std::string path) {
  // "C:\" keeps its separator: without it, it names the drive's current folder.
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

std::string WindowsFolder() {
  wchar_t buffer[MAX_PATH + 1];
  // The call returns the length without the terminator when it fits, or the needed size when it
  // does not; zero or anything above MAX_PATH falls back to "C:\\Windows".
  const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  return n > 0 && n <= MAX_PATH ? Narrow(std::wstring_view(buffer, n)) : "C:\\Windows";
}

// The variable's value, else the Windows folder's subfolder.
std::string FolderFromEnvironment(const char* variable, const char* underWindows) {
  const std::string value = GetEnvOr(variable);
  // A variable set to empty text counts the same as an unset one and gets the fallback.
  if (!value.empty()) return WithoutTrailingSeparator(value);
  return WithoutTrailingSeparator(WindowsFolder()) + "\\" + underWindows;
}

}  // namespace

bool CreateFolder(const std::string& path, uint32_t& error) {
  // Success short-circuits to true; otherwise the result is FailWith's, which records the failure
  // in error.
  return CreateDirectoryW(Wide(path).c_str(), nullptr) != FALSE || FailWith(error);
}

bool RemoveEmptyFolder(const std::string& path, uint32_t& error) {
  // RemoveDirectory refuses a folder with entries; a junction at path is a reparse point, not
  // the folder that was made, and stays.
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // A missing path gives INVALID_FILE_ATTRIBUTES and goes on to RemoveDirectoryW, which then
  // reports its own error.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = ERROR_DIRECTORY;
    return false;
  }
  return RemoveDirectoryW(Wide(path).c_str()) != FALSE || FailWith(error);
}

bool ListFolder(const std::string& path, std::vector<DirEntry>& entries, uint32_t& error) {
  std::string pattern = path;
  // A separator is added only when missing, so "dir" becomes "dir\\*.*" and "C:\\" becomes
  // "C:\\*.*" without a doubled separator.
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/')) pattern += '\\';
  pattern += "*.*";
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW(Wide(pattern).c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return FailWith(error);
  do {
    const std::wstring_view name(data.cFileName);
    const DWORD a = data.dwFileAttributes;
    // Hidden and system entries are skipped along with "." and "..", so they never reach the
    // caller.
    if (name == L"." || name == L".." || (a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) {
      continue;
    }
    // Entries are appended to whatever the vector already holds; the reparse flag lets a caller
    // tell a junction or link from a real folder.
    entries.push_back(DirEntry{Narrow(name), (a & FILE_ATTRIBUTE_DIRECTORY) != 0,
                               (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileW(find, &data));
  // GetLastError is read before FindClose can change it; ERROR_NO_MORE_FILES is the normal end,
  // and any other code is a failure after some entries may already have been added.
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    error = static_cast<uint32_t>(code);
    return false;
  }
  return true;
}

std::string CurrentFolder() {
  // The first call with no buffer returns the size including the terminator; the second returns
  // the length without it, hence the resize.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring buffer(size, L'\0');
  const DWORD n = GetCurrentDirectoryW(size, buffer.data());
  buffer.resize(n);
  return WithoutTrailingSeparator(Narrow(buffer));
}

std::string SystemTempFolder() {
  return FolderFromEnvironment("TEMP", "Temp");
}

std::string AppDataFolder() {
  return FolderFromEnvironment("APPDATA", "Application Data");
}

std::string HomeFolder() {
  const std::string value = GetEnvOr("USERPROFILE");
  // Unlike the temp and application-data folders, a missing or empty USERPROFILE gives empty text
  // with no fallback.
  return value.empty() ? value : WithoutTrailingSeparator(value);
}

std::string UserTag() {
  return {};
}

bool PreparePrivateFolder(const std::string& path, uint32_t& error) {
  const std::string folder = WithoutTrailingSeparator(path);
  // An existing name is accepted here and checked below; any other creation failure ends the call.
  if (!CreateDirectoryW(Wide(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return FailWith(error);
  }
  const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailWith(error);
  // Whatever stands at the path must be a real folder: a file, a junction or a link is refused
  // with ERROR_DIRECTORY.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error = ERROR_DIRECTORY;
    return false;
  }
  return true;
}

int CompareNamesLocale(const std::string& a, const std::string& b) {
  const std::wstring wa = Wide(a);
  const std::wstring wb = Wide(b);
  const int result = CompareStringEx(LOCALE_NAME_USER_DEFAULT, SORT_STRINGSORT, wa.c_str(),
                                     static_cast<int>(wa.size()), wb.c_str(),
                                     static_cast<int>(wb.size()), nullptr, nullptr, 0);
  // CompareStringEx returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, so subtracting
  // CSTR_EQUAL gives -1, 0 or 1; when it fails and returns 0, the code-unit comparison of the wide
  // strings decides.
  return result == 0 ? wa.compare(wb) : result - CSTR_EQUAL;
}

}  // namespace platform
