// Path conventions of the system the program runs on.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The folder separator: "/" on POSIX, "\" on Windows.
char PathDelimiter();
// True for a folder separator: "/" on POSIX; "\" and "/" on Windows, whose file functions take
// either.
bool IsFolderSeparator(char c);
// The full path of the running program's own file, links resolved; empty when the system cannot
// tell. Its folder, not the current one, holds the program's own files.
std::string RunningProgramPath();
// The absolute path of an existing file or folder with every link and "." or ".." resolved;
// empty when it does not exist or cannot be resolved.
std::string RealPath(const std::string& path);
// When a path names a symbolic link (on Windows also a junction), the real path of the file or
// folder it finally points at; empty when it names no link, or a link whose target is missing.
// Separators at its end do not count: "Docs/" names the link Docs.
std::string LinkTargetPath(const std::string& path);

// What tells one file or folder from every other on the system, however its path is spelled:
// the device and inode (POSIX), the volume serial number and file ID (Windows).
struct FileIdentity {
  uint64_t Volume = 0;
  uint64_t File = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of an existing file or folder, links followed; false when it cannot be read.
bool IdentityOf(const std::string& path, FileIdentity& identity);

// How a path is completed against a work folder.
enum class PathForm : uint8_t {
  Complete,       // kept as it is: "/x" (POSIX); "\\server\share", "C:..." (Windows)
  DriveRelative,  // put behind the work folder's drive: "\x" (Windows)
  Relative,       // put behind the work folder
};
PathForm FormOfPath(const std::string& path);

// The file-name extension of programs: "" on POSIX, ".exe" on Windows.
const char* ExecutableExtension();
// Whether two names that differ only in the case of letters name one file: false on POSIX,
// true on Windows.
bool FileNamesIgnoreCase();

}  // namespace platform
