#include "uArchiver.h"

#include <algorithm>
#include <vector>

#include "diag/uMsg.h"
#include "files/uCharset.h"
#include "files/uPaths.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"

namespace {

// Where the registry keeps the folder of 7-Zip.
constexpr const char* kArchiverKey = "Software\\7-ZIP";
constexpr const char* kArchiverValue = "Path";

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
  const std::string last = ExtractFileName(include);
  const bool plain = !IsCompletePath(include) && !HasDotPart(include);
  if (last == "." || last == "..") {
    scope.Prefix = full;  // "data/." names the entries of data from inside it
  } else {
    scope.Prefix = plain ? NormalPath(workFolder) : ParentOf(full);
  }
  return scope;
}

// The part of a normal path below a folder it lies within; empty for the folder itself.
std::string PartBelow(const std::string& path, const std::string& folder) {
  if (path.size() <= folder.size()) return {};
  const bool root = !folder.empty() && IsPathDelimiter(folder.back());
  return path.substr(folder.size() + (root ? 0 : 1));
}

std::string JoinedName(const std::string& folder, const std::string& name) {
  return folder.empty() || name.empty() ? folder + name : folder + platform::PathDelimiter() + name;
}

// Finds a folder among the output folder and the folders above it by identity, so that ".",
// "..", links and mounts cannot hide that the output folder lies in what is packed. place
// receives the output folder's path below it. Unknown when either folder cannot be read.
enum class TPlace : uint8_t { Below, Elsewhere, Unknown };
TPlace PlaceOfOutput(const std::string& output, const std::string& folder, std::string& place) {
  const std::string realOutput = platform::RealPath(output);
  platform::FileIdentity wanted;
  if (realOutput.empty() || !platform::IdentityOf(folder, wanted)) return TPlace::Unknown;
  for (std::string step = realOutput;;) {
    platform::FileIdentity identity;
    if (platform::IdentityOf(step, identity) && identity == wanted) {
      place = PartBelow(realOutput, step);
      return TPlace::Below;
    }
    const std::string parent = ParentOf(step);
    if (parent.empty() || parent == step) return TPlace::Elsewhere;
    step = parent;
  }
}

// The archive's name for the output folder within one include, or false when it is not in it.
// itself tells that the output folder is the include's folder itself.
bool OutputEntryName(const std::string& output, const TIncludeScope& scope, std::string& name,
                     bool& itself) {
  std::string place;
  switch (PlaceOfOutput(output, scope.Covered, place)) {
    case TPlace::Elsewhere:
      return false;
    case TPlace::Below: {
      if (!IsWithin(scope.Covered, scope.Prefix)) return false;
      name = JoinedName(PartBelow(scope.Covered, scope.Prefix), place);
      itself = place.empty();
      return true;
    }
    case TPlace::Unknown:
      break;
  }
  if (!IsWithin(output, scope.Covered) || !IsWithin(output, scope.Prefix)) return false;
  name = PartBelow(output, scope.Prefix);
  itself = ComparedForm(output) == ComparedForm(scope.Covered);
  return true;
}

// A pattern for the run's backup folder and its earlier siblings: every digit of its name
// matches any character, and the number that makes a taken name unique ("_0001") is dropped and
// matched by "*", so numbered and unnumbered folders both match.
std::string BackupFoldersPattern(const std::string& backupFolder) {
  std::string name = ExtractFileName(NormalPath(backupFolder));
  for (char& c : name) {
    if (c >= '0' && c <= '9') c = '?';
  }
  if (name.ends_with("_????")) name.resize(name.size() - 5);
  return name.empty() ? name : name + "*";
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
      Quoted(archiverPath) + " -mmt=off a -t7z -sae -mx=" + std::to_string(compression) + " -r -mhe=on";
  if (!password.empty() && password != "\"\"") {
    // The archiver reads a password given as a bare -p from its standard input, so the
    // password never shows in the process list.
    command.CommandLine += " -sccUTF-8 -p";
    const std::string plain = AnsiToUtf8(Unquoted(password));
    command.StandardInput = plain + "\n" + plain + "\n";
    command.OutputInUtf8 = true;
  }
  command.CommandLine += " " + Quoted(archiveFileName) + " ";
  for (const std::string& include : includes) command.CommandLine += IncludeWord(include) + " ";
  for (const std::string& exclude : excludes) command.CommandLine += exclude + " ";
  return command;
}

TArrayOfString OutputFolderExclusions(const std::string& outputFolder,
                                      const std::string& backupFolder,
                                      const std::string& workFolder,
                                      const TArrayOfString& includes) {
  TArrayOfString exclusions;
  if (outputFolder.empty()) return exclusions;
  const std::string output = NormalPath(outputFolder);
  std::vector<TIncludeScope> scopes;
  if (includes.empty()) scopes.push_back({NormalPath(workFolder), NormalPath(workFolder)});
  for (const std::string& include : includes) {
    if (!include.empty()) scopes.push_back(ScopeOfInclude(include, workFolder));
  }
  for (const TIncludeScope& scope : scopes) {
    std::string name;
    bool itself = false;
    if (!OutputEntryName(output, scope, name, itself)) continue;
    // The include is the output folder itself: its backup folders are what must stay out.
    if (itself) name = JoinedName(name, BackupFoldersPattern(backupFolder));
    if (name.empty()) continue;
    // "-xr-!" matches the one entry of that path; "-x!" would also drop folders of the same
    // name deeper down.
    const std::string exclusion = "-xr-!" + Quoted(name);
    if (std::find(exclusions.begin(), exclusions.end(), exclusion) == exclusions.end()) {
      exclusions.push_back(exclusion);
    }
  }
  return exclusions;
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

int32_t ArchiverVersion(const TArrayOfString& outputLines) {
  for (const std::string& line : outputLines) {
    if (!line.starts_with("7-Zip ")) continue;
    size_t at = 6;
    // p7zip's "[64]", the standalone's "(a)", and its "(a) [64]" before the number.
    while (at < line.size() && (line[at] == '[' || line[at] == '(')) {
      at = line.find(line[at] == '[' ? "] " : ") ", at);
      if (at == std::string::npos) return -1;
      at += 2;
    }
    int32_t major = 0;
    int32_t minor = 0;
    size_t digits = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 3; ++at, ++digits) {
      major = major * 10 + (line[at] - '0');
    }
    if (digits == 0 || at + 2 >= line.size() || line[at] != '.') return -1;
    for (size_t i = at + 1; i <= at + 2; ++i) {
      if (line[i] < '0' || line[i] > '9') return -1;
      minor = minor * 10 + (line[i] - '0');
    }
    return major * 100 + minor;
  }
  return -1;
}

std::string ArchiverVersionText(int32_t version) {
  if (version < 0) return "of unknown version";
  const int32_t minor = version % 100;
  return std::to_string(version / 100) + (minor < 10 ? ".0" : ".") + std::to_string(minor);
}

std::string FindArchiver() {
  std::string folder;
  platform::ReadRegString(platform::RegistryRoot::CurrentUser, kArchiverKey, kArchiverValue,
                          folder);
  return WithTrailingBackslash(folder) + "7z" + platform::ExecutableExtension();
}

std::string ArchiverNotFound(const std::string& archiverPath, const std::string& workFolder) {
  if (!platform::FindProgramFile(archiverPath, workFolder).empty()) return {};
  const std::string place =
      platform::RegistryValuePlace(platform::RegistryRoot::CurrentUser, kArchiverKey, kArchiverValue);
  // A name without a folder means the registry named none, and PATH was searched.
  if (ExtractFileName(archiverPath) != archiverPath) {
    return ReplaceParam("7-Zip was not found: looked for %1, as %2 names its folder.",
                        {archiverPath, place});
  }
  return ReplaceParam("7-Zip was not found: looked for %1 in the folders of PATH %2, as %3 names "
                      "no folder.",
                      {archiverPath, platform::ProgramSearchPath(), place});
}
