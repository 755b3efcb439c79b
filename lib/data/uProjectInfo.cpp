/*
 * Collects the version information of an executable into TProjectInfo. With a loadable version
 * resource, the string values are read for the language 040904E4 and then for the resource's own
 * translation, and a value found in the second pass replaces the first. Without a resource, only
 * the running program gets values, taken from compile definitions. Key names come from keyNames,
 * and until InitProjectInfoKeyNames fills it every key name is empty. ProjectInfo keeps the
 * running program's record in a global until ReleaseProjectInfo frees it.
 */
#include "data/uProjectInfo.h"

#include "files/uFiles.h"
#include "platform/VersionInfo.h"
#include "text/uOutputFormat.h"
#include "text/uStrings.h"

namespace {

// ProjectInfoKeyName indexes the names built from this list by TProjectInfoName, so the list has
// to follow that enumeration's order.
constexpr const char* kProjectInfoIdentifiers[kProjectInfoCount] = {"piFileVersion",
                                                                    "piFileDescription",
                                                                    "piLegalCopyright",
                                                                    "piCompanyName",
                                                                    "piInternalName",
                                                                    "piLegalTrademarks",
                                                                    "piOriginalFilename",
                                                                    "piProductName",
                                                                    "piProductVersion",
                                                                    "piAuthor",
                                                                    "piEMail",
                                                                    "piRelease",
                                                                    "piWeb"};

TArrayOfString* keyNames = nullptr;
TProjectInfo* programInfo = nullptr;

// The running program carries its information as compile definitions of the library.
bool IsRunningProgram(const std::string& completedName) {
  return !ExeFileName().empty() && completedName == CompletePath(ExeFileName());
}

// One pass over the string values of a language ("040904E4").
void ReadStrings(const std::string& block, const std::string& language,
                 std::array<std::string, kProjectInfoCount>& info) {
  for (int n = 0; n < kProjectInfoCount; ++n) {
    const auto name = static_cast<TProjectInfoName>(n);
    // Spaces are removed from the key name before it goes into the resource path.
    const std::string key = Replaced(ProjectInfoKeyName(name), " ", "");
    std::string value;
    if (platform::QueryVersionValue(block, "\\StringFileInfo\\" + language + "\\" + key, value)) {
      // Only values that are present get written, so a missing key keeps whatever an earlier pass
      // stored.
      info[name] = value;
    }
  }
}

// The resource's own language and code page, as eight hexadecimal digits; empty without one.
std::string TranslationOf(const std::string& block) {
  std::string bytes;
  if (!platform::QueryVersionValue(block, "\\VarFileInfo\\Translation", bytes) ||
      bytes.size() != 4) {
    return {};
  }
  // OutputRadix is shared formatting state, so it is set back to 10 before returning.
  OutputRadix = 16;
  std::string language;
  // The order 1, 0, 3, 2 prints byte 1 before byte 0 and byte 3 before byte 2, so the bytes 09 04
  // E4 04 give 040904E4.
  for (int i : {1, 0, 3, 2}) language += PictureToText("00", static_cast<unsigned char>(bytes[i]));
  OutputRadix = 10;
  return language;
}

}  // namespace

TProjectInfo::TProjectInfo(const std::string& fileName) : fileName_(fileName) {
  const std::string completed = CompletePath(fileName);
  std::string block;
  if (platform::LoadVersionResource(completed, block)) {
    ReadStrings(block, "040904E4", info_);
    const std::string language = TranslationOf(block);
    ReadStrings(block, language.empty() ? "040904E4" : language, info_);
    NormalizeVersions(info_[piFileVersion], info_[piProductVersion]);
    return;
  }
  // Without a resource (POSIX, the test program) the running program has its information
  // compiled in.
  if (!IsRunningProgram(completed)) return;
  info_[piFileVersion] = QUORVEL_VERSION;
  info_[piProductVersion] = QUORVEL_VERSION;
  info_[piFileDescription] = QUORVEL_DESCRIPTION;
  info_[piCompanyName] = QUORVEL_COMPANY;
  NormalizeVersions(info_[piFileVersion], info_[piProductVersion]);
}

void NormalizeVersions(std::string& fileVersion, std::string& productVersion) {
  ReplaceAll(fileVersion, ", ", ".");
  ReplaceAll(productVersion, ", ", ".");
  // For example, 1, 2 becomes 1.2, and a file version of 7 with a product version of 1.2 becomes
  // 1.2.7.
  if (fileVersion.find('.') == std::string::npos && productVersion.find('.') != std::string::npos) {
    fileVersion = productVersion + "." + fileVersion;
  }
}

const std::string& ProjectInfoKeyName(TProjectInfoName name) {
  static const std::string kNone;
  return keyNames != nullptr ? (*keyNames)[name] : kNone;
}

void InitProjectInfoKeyNames() {
  if (keyNames == nullptr) keyNames = new TArrayOfString;
  *keyNames = EnumKeyNames(kProjectInfoIdentifiers);
}

std::string ProjectInfo(TProjectInfoName name) {
  if (programInfo == nullptr) {
    // Built once, on the first call; the defaults below fill only values that are still empty.
    programInfo = new TProjectInfo(ExeFileName());
    if (programInfo->GetInfo(piCompanyName).empty()) {
      programInfo->SetInfo(piCompanyName, QUORVEL_COMPANY);
    }
    if (programInfo->GetInfo(piInternalName).empty()) {
      programInfo->SetInfo(piInternalName, DelFileExt(ExtractFileName(ExeFileName())));
    }
  }
  return programInfo->GetInfo(name);
}

void ReleaseProjectInfo() {
  delete programInfo;
  programInfo = nullptr;
  delete keyNames;
  keyNames = nullptr;
}
