#include "uArchiver.h"

#include <vector>

#include "files/uPaths.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

namespace {

// What the archiver takes for one include: the folder whose whole tree it reads (a plain name
// itself; for a pattern, up to its first part with a wildcard, as -r looks for matches in every
// folder below), and the folder from which it names the entries: a relative name written
// plainly keeps its whole path (from the work folder); an absolute name, or one with "." or
// "..", is named from the folder of its last part.
struct TIncludeScope {
  std::string Covered;
  std::string Prefix;
};

TIncludeScope ScopeOfInclude(const std::string& include, const std::string& workFolder) {
  const std::string full = NormalPath(IsCompletePath(include) ? include : workFolder + include);
  TIncludeScope scope;
  const size_t wildcard = full.find_first_of("*?");
  scope.Covered = wildcard == std::string::npos ? full : ParentOf(full.substr(0, wildcard + 1));
  const bool plain = !IsCompletePath(include) && !HasDotPart(include);
  scope.Prefix = plain ? NormalPath(workFolder) : ParentOf(full);
  return scope;
}

// Counts the files of one "Add new data to archive: 2 folders, 3 files, ..." line.
int64_t FilesOfLine(const std::string& line) {
  const size_t colon = line.find(':');
  int64_t files = 0;
  int64_t number = -1;
  for (size_t i = colon + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number) * 10 + (c - '0');
    } else if (number >= 0 && c == ' ' && line.compare(i + 1, 4, "file") == 0) {
      files += number;
      number = -1;
    } else if (c != ' ') {
      number = -1;
    }
  }
  return files;
}

}  // namespace

bool HasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

std::string NotASwitch(const std::string& name) {
  if (name.empty() || IsCompletePath(name) || (name[0] != '-' && name[0] != '@')) return name;
  return std::string(".") + platform::PathDelimiter() + name;
}

bool FitsArchiverWord(const std::string& text) {
  return text.find('"') == std::string::npos;
}

std::string IncludeWord(const std::string& include) {
  if (include.empty() || HasWildcard(include)) return Quoted(include);
  return "-ir-!" + Quoted(include);
}

TPackCommand BuildPackCommand(const std::string& archiverPath, int32_t compression,
                              const std::string& password, const std::string& archiveFileName,
                              const TArrayOfString& includes, const TArrayOfString& excludes) {
  TPackCommand command;
  command.CommandLine =
      Quoted(archiverPath) + " -mmt=off a -mx=" + std::to_string(compression) + " -r -mhe=on";
  if (!password.empty() && password != "\"\"") {
    // The archiver reads a password given as a bare -p from its standard input, so the
    // password never shows in the process list.
    command.CommandLine += " -p";
    const std::string plain = Unquoted(password);
    command.StandardInput = plain + "\n" + plain + "\n";
  }
  command.CommandLine += " " + Quoted(archiveFileName) + " ";
  for (const std::string& include : includes) command.CommandLine += IncludeWord(include) + " ";
  for (const std::string& exclude : excludes) command.CommandLine += exclude + " ";
  return command;
}

std::string OutputFolderExclusion(const std::string& outputFolder, const std::string& workFolder,
                                  const TArrayOfString& includes) {
  if (outputFolder.empty()) return {};
  const std::string output = NormalPath(outputFolder);
  std::vector<TIncludeScope> scopes;
  if (includes.empty()) scopes.push_back({NormalPath(workFolder), NormalPath(workFolder)});
  for (const std::string& include : includes) {
    if (!include.empty()) scopes.push_back(ScopeOfInclude(include, workFolder));
  }
  for (const TIncludeScope& scope : scopes) {
    if (!IsWithin(output, scope.Covered) || !IsWithin(output, scope.Prefix) ||
        ComparedForm(output) == ComparedForm(scope.Prefix)) {
      continue;
    }
    const bool root = !scope.Prefix.empty() && IsPathDelimiter(scope.Prefix.back());
    // "-xr-!" matches the one entry of that path; "-x!" would also drop folders of the same
    // name deeper down.
    return "-xr-!" + Quoted(output.substr(scope.Prefix.size() + (root ? 0 : 1)));
  }
  return {};
}

bool ArchiverReportsNoFile(const TArrayOfString& outputLines) {
  bool told = false;
  int64_t files = 0;
  for (const std::string& line : outputLines) {
    if (line.starts_with("Add new data to archive:") ||
        line.starts_with("Keep old data in archive:")) {
      told = true;
      files += FilesOfLine(line);
    }
  }
  return told && files == 0;
}

std::string FindArchiver() {
  std::string folder;
  platform::ReadRegString(platform::RegistryRoot::CurrentUser, "Software\\7-ZIP", "Path", folder);
  return WithTrailingBackslash(folder) + "7z" + platform::ExecutableExtension();
}
