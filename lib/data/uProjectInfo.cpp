#include "data/uProjectInfo.h"

#include "files/uFiles.h"
#include "text/uStrings.h"

namespace {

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

}  // namespace

TProjectInfo::TProjectInfo(const std::string& fileName) : fileName_(fileName) {
  if (!IsRunningProgram(CompletePath(fileName))) return;
  info_[piFileVersion] = QUORVEL_VERSION;
  info_[piProductVersion] = QUORVEL_VERSION;
  info_[piFileDescription] = QUORVEL_DESCRIPTION;
  info_[piCompanyName] = QUORVEL_COMPANY;
  NormalizeVersions(info_[piFileVersion], info_[piProductVersion]);
}

void NormalizeVersions(std::string& fileVersion, std::string& productVersion) {
  ReplaceAll(fileVersion, ", ", ".");
  ReplaceAll(productVersion, ", ", ".");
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
