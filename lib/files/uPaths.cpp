/*
 * Text-only path helpers built on the platform's separator and path-form queries. LastDelimiter
 * and ExtensionStart find the cut points used by the extraction functions. RootLength defines a
 * root in the same way for NormalPath and ParentOf, and ComparedForm gives IsWithin the case rule
 * of the file system.
 */
#include "files/uPaths.h"

#include <algorithm>
#include <vector>

#include "platform/Paths.h"
#include "text/uStrings.h"

namespace {

// The last folder separator, or else the ":" of a drive ("C:x.txt" on Windows); npos for none.
size_t LastDelimiter(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (IsPathDelimiter(path[i - 1])) return i - 1;
  }
  // A drive's ":" counts as a separator only when the platform calls the path complete and no
  // folder separator exists.
  if (path.size() >= 2 && path[1] == ':' && IsCompletePath(path)) return 1;
  return std::string::npos;
}

// Position of the extension's dot, or npos.
size_t ExtensionStart(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return dot;
  const size_t delimiter = LastDelimiter(fileName);
  // A dot before the last separator belongs to a folder: "a.b/c" has no extension. A leading dot
  // counts, so ".cfg" is all extension and DelFileExt gives "".
  if (delimiter != std::string::npos && delimiter > dot) return std::string::npos;
  return dot;
}

}  // namespace

bool IsPathDelimiter(char c) { return platform::IsFolderSeparator(c); }

bool IsCompletePath(const std::string& path) {
  return platform::FormOfPath(path) == platform::PathForm::Complete;
}

std::string DelFileExt(const std::string& fileName) {
  const size_t dot = ExtensionStart(fileName);
  return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

std::string ExtractFileExt(const std::string& fileName) {
  const size_t dot = ExtensionStart(fileName);
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ExtractFileName(const std::string& path) {
  const size_t delimiter = LastDelimiter(path);
  return delimiter == std::string::npos ? path : path.substr(delimiter + 1);
}

std::string ExtractPath(const std::string& path) {
  // Unlike LastDelimiter, this looks for both "\" and "/" on every system and ignores a drive's
  // ":".
  const size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

size_t RootLength(const std::string& path) {
  // "C:\" is a root of length 3 only when the platform calls the path complete.
  if (path.size() >= 3 && path[1] == ':' && IsPathDelimiter(path[2]) && IsCompletePath(path)) {
    return 3;
  }
  return !path.empty() && IsPathDelimiter(path[0]) ? 1 : 0;
}

std::string NormalPath(const std::string& path) {
  const char delimiter = platform::PathDelimiter();
  const size_t rootLength = RootLength(path);
  std::vector<std::string> parts;
  std::string part;
  // ".." drops the previous part, or nothing at the start, so "/.." gives "/" and "../x" gives
  // "x". Empty parts from doubled separators are dropped, and so are ".".
  const auto flush = [&] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (size_t i = rootLength; i < path.size(); ++i) {
    if (IsPathDelimiter(path[i])) {
      flush();
    } else {
      part += path[i];
    }
  }
  flush();
  std::string result = path.substr(0, rootLength);
  // The root's own separator becomes the system's, so on Windows "C:/" becomes "C:\".
  if (rootLength > 0) result.back() = delimiter;
  for (size_t i = 0; i < parts.size(); ++i) {
    result += (i > 0 ? std::string(1, delimiter) : "") + parts[i];
  }
  return result;
}

bool HasDotPart(const std::string& path) {
  std::string part;
  // Reaching the end acts as one more separator, so the last part is checked too.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsPathDelimiter(path[i])) {
      if (part == "." || part == "..") return true;
      part.clear();
    } else {
      part += path[i];
    }
  }
  return false;
}

std::string ParentOf(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = path.size(); i > 0 && last == std::string::npos; --i) {
    if (IsPathDelimiter(path[i - 1])) last = i - 1;
  }
  // Taking the max with the root keeps a root whole: for "/w/data" last is 2, giving "/w"; for
  // "/w" last is 0 and the root is 1, giving "/".
  return last == std::string::npos ? std::string()
                                   : path.substr(0, std::max(last, RootLength(path)));
}

std::string ComparedForm(const std::string& path) {
  return platform::FileNamesIgnoreCase() ? LowerCase(path) : path;
}

bool IsWithin(const std::string& pathAsWritten, const std::string& folderAsWritten) {
  const std::string path = ComparedForm(pathAsWritten);
  const std::string folder = ComparedForm(folderAsWritten);
  if (path == folder) return true;
  // A folder ending in a separator needs only to be a prefix. Otherwise the next character of path
  // must be a separator, so "/w/data2" is not within "/w/data".
  if (!folder.empty() && IsPathDelimiter(folder.back())) {  // a root
    return path.size() > folder.size() && path.starts_with(folder);
  }
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         IsPathDelimiter(path[folder.size()]);
}
