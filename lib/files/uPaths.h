// Operations on path texts: the parts of a name, the root a path begins with, "." and ".."
// resolved as text, and whether one path lies within another as the file system compares
// names. Nothing here touches the disk; completing a relative path against the work folder is
// in uFiles.
#pragma once

#include <cstddef>
#include <string>

// True for a folder separator of the system ("/"; on Windows also "\").
bool IsPathDelimiter(char c);
// Whether a path is complete as it stands (an absolute path of the system).
bool IsCompletePath(const std::string& path);
std::string DelFileExt(const std::string& fileName);
// The extension with its dot, or empty.
std::string ExtractFileExt(const std::string& fileName);
// The part after the last separator.
std::string ExtractFileName(const std::string& path);
// Path up to and including its last "\" or "/"; empty without either.
std::string ExtractPath(const std::string& path);

// The length of the root a path begins with: "/" (POSIX), "\" or a drive's "C:\" (Windows);
// 0 for a relative path.
size_t RootLength(const std::string& path);
// A path with "." and ".." resolved and doubled separators folded, as text only; a folder
// keeps no trailing separator, a root keeps its own.
std::string NormalPath(const std::string& path);
// Whether a part of the path is "." or "..".
bool HasDotPart(const std::string& path);
// The path without its last part; a root stays itself; empty without a separator.
std::string ParentOf(const std::string& path);
// A path as the file system compares it: on Windows, C:\Data and c:\DATA are one folder.
std::string ComparedForm(const std::string& path);
// Whether a normal path is the folder itself or lies below it, as the system compares names.
bool IsWithin(const std::string& path, const std::string& folder);
