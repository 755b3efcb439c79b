#include "uIncludes.h"

#include <vector>

#include "files/uPaths.h"
#include "platform/Dir.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "uArchiver.h"

namespace {

std::string FullPath(const std::string& include, const std::string& workFolder) {
  return IsCompletePath(include) ? include : workFolder + include;
}

// The names that one include gives at the top of the archive, as the archiver names them: a
// relative name written plainly keeps its whole path; a folder named with "." or ".." at its
// end gives its entries; any other name gives its last part.
TArrayOfString TopEntryNames(const std::string& include, const std::string& workFolder) {
  const std::string full = FullPath(include, workFolder);
  if (include.empty() || HasWildcard(include) || !platform::PathExists(full)) return {};
  const std::string last = ExtractFileName(include);
  if (last == "." || last == "..") {
    std::vector<platform::DirEntry> entries;
    uint32_t error = 0;
    TArrayOfString names;
    if (!platform::ListFolder(NormalPath(full), entries, error)) return names;
    for (const platform::DirEntry& entry : entries) names.push_back(entry.Name);
    return names;
  }
  if (!IsCompletePath(include) && !HasDotPart(include)) return {NormalPath(include)};
  return {ExtractFileName(NormalPath(full))};
}

}  // namespace

std::string FollowNamedLink(const std::string& include, const std::string& workFolder) {
  if (include.empty() || HasWildcard(include)) return include;
  const std::string target = platform::LinkTargetPath(FullPath(include, workFolder));
  return target.empty() ? include : target;
}

bool FindEntryCollision(const TArrayOfString& includes, const std::string& workFolder,
                        TEntryCollision& collision) {
  struct Named {
    size_t Include;
    std::string Compared;
  };
  std::vector<Named> seen;
  for (size_t i = 0; i < includes.size(); ++i) {
    for (const std::string& name : TopEntryNames(includes[i], workFolder)) {
      const std::string compared = ComparedForm(name);
      for (const Named& earlier : seen) {
        if (earlier.Compared != compared || earlier.Include == i) continue;
        collision = {earlier.Include, i, name};
        return true;
      }
      seen.push_back({i, compared});
    }
  }
  return false;
}
