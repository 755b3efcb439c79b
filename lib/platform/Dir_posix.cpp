/*
 * Carries out the folder functions over POSIX calls, each copying errno into error when it fails.
 * Trailing slashes are stripped before rmdir, opendir and the private-folder checks. A listing
 * classifies each entry from its dirent type and falls back to stat or lstat when the file system
 * leaves the type unknown. The temporary, configuration and home folders come from the
 * environment.
 */
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Dir.h"

namespace platform {
namespace {

// A lone "/" is kept: "///" becomes "/", "a/b//" becomes "a/b".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// For a link or an unknown type, stat follows the link, so a link to a folder counts as a folder
// and a dangling link does not.
bool IsFolderEntry(const std::string& folder, const struct dirent* e) {
  if (e->d_type == DT_DIR) return true;
  if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) return false;
  struct stat st;
  const std::string path = folder + "/" + e->d_name;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow the link, so it sees the link itself.
bool IsLinkEntry(const std::string& folder, const struct dirent* e) {
  if (e->d_type != DT_UNKNOWN) return e->d_type == DT_LNK;
  struct stat st;
  const std::string path = folder + "/" + e->d_name;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

bool CreateFolder(const std::string& path, uint32_t& error) {
  // The mode 0777 is narrowed by the process's umask.
  if (mkdir(path.c_str(), 0777) != 0) {
    error = static_cast<uint32_t>(errno);
    return false;
  }
  return true;
}

bool RemoveEmptyFolder(const std::string& path, uint32_t& error) {
  // rmdir refuses a folder with entries and a link to one.
  if (rmdir(WithoutTrailingSlash(path).c_str()) != 0) {
    error = static_cast<uint32_t>(errno);
    return false;
  }
  return true;
}

// Appends to entries without clearing them; after a read error, the entries already added stay in
// the vector.
bool ListFolder(const std::string& path, std::vector<DirEntry>& entries, uint32_t& error) {
  const std::string folder = WithoutTrailingSlash(path);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    error = static_cast<uint32_t>(errno);
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so
    // errno is reset before each call.
    errno = 0;
    const struct dirent* e = readdir(dir);
    if (e == nullptr) break;
    if (e->d_name[0] == '.') continue;  // ".", ".." and hidden entries
    entries.push_back(DirEntry{e->d_name, IsFolderEntry(folder, e), IsLinkEntry(folder, e)});
  }
  // Taken before closedir, which may change errno.
  const int code = errno;
  closedir(dir);
  if (code != 0) {
    error = static_cast<uint32_t>(code);
    return false;
  }
  return true;
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  // A current path longer than PATH_MAX, or a current folder that has been removed, gives an empty
  // result.
  if (getcwd(buffer, sizeof buffer) == nullptr) return {};
  return buffer;
}

std::string SystemTempFolder() {
  const char* tmp = getenv("TMPDIR");
  if (tmp != nullptr && *tmp != 0) return WithoutTrailingSlash(tmp);
  return "/tmp";
}

std::string AppDataFolder() {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != 0) return WithoutTrailingSlash(config);
  const char* home = getenv("HOME");
  // With HOME unset, this yields "/.config".
  return WithoutTrailingSlash(std::string(home != nullptr ? home : "") + "/.config");
}

std::string HomeFolder() {
  const char* home = getenv("HOME");
  return home != nullptr && *home != 0 ? WithoutTrailingSlash(home) : std::string();
}

std::string UserTag() {
  return std::to_string(static_cast<unsigned long>(geteuid()));
}

bool PreparePrivateFolder(const std::string& path, uint32_t& error) {
  const std::string folder = WithoutTrailingSlash(path);
  // EEXIST is accepted so that an existing folder goes through the same checks below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = static_cast<uint32_t>(errno);
    return false;
  }
  struct stat st;
  // lstat sees a symbolic link at path as a link, so S_ISDIR refuses it instead of checking its
  // target.
  if (lstat(folder.c_str(), &st) != 0) {
    error = static_cast<uint32_t>(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
    return false;
  }
  // Another owner, or any group or other permission bit, refuses the folder: mode 0750 fails and
  // 0700 passes.
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    error = EACCES;
    return false;
  }
  return true;
}

// strcoll follows the collation of the process's current locale; in the "C" locale this is plain
// byte order.
int CompareNamesLocale(const std::string& a, const std::string& b) {
  return strcoll(a.c_str(), b.c_str());
}

}  // namespace platform
