// Folders of the operating system: creating, listing, the current folder, the system's
// temporary and per-user data folders, and the locale's order of names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DirEntry {
  std::string Name;
  bool IsFolder = false;  // a folder, or a symbolic link to one
  bool IsLink = false;    // a symbolic link
};

// One level; the parent must exist.
bool CreateFolder(const std::string& path, uint32_t& error);
// Removes a folder only when it is empty; one that holds anything (hidden entries too) stays,
// and so does a link standing at path.
bool RemoveEmptyFolder(const std::string& path, uint32_t& error);
// The entries of a folder in the system's order, without "." and "..", and without hidden
// entries (names beginning with "." on POSIX; hidden or system entries on Windows).
bool ListFolder(const std::string& path, std::vector<DirEntry>& entries, uint32_t& error);

// The process's current folder, without a trailing separator; empty when unknown.
std::string CurrentFolder();
// TMPDIR, else /tmp (POSIX); TEMP, else the Windows folder's Temp (Windows). Without a trailing
// separator.
std::string SystemTempFolder();
// XDG_CONFIG_HOME, else $HOME/.config (POSIX); APPDATA, else the Windows folder's Application
// Data (Windows). Without a trailing separator.
std::string AppDataFolder();
// The user's home folder (HOME on POSIX, USERPROFILE on Windows), without a trailing separator;
// empty when the environment names none.
std::string HomeFolder();
// A short text that tells users apart in shared folders (the user id); empty where every user
// has a temporary folder of their own (Windows).
std::string UserTag();
// Creates a private folder (owner access only) or checks an existing one: it must be a real
// folder, not a symbolic link, owned by this user, with no access for others (POSIX; on Windows
// the user's temporary folder is private already, and a real folder is enough). error holds the
// reason when it is not fit for use.
bool PreparePrivateFolder(const std::string& path, uint32_t& error);

// Compares two names in the order of the user's locale: below 0, 0 or above 0.
int CompareNamesLocale(const std::string& a, const std::string& b);

}  // namespace platform
