// Project information of the program: version, description, company and names. On Windows it
// comes from the version resource of the program's file; here from values compiled in by the
// build. The folders of the program are named after the company and internal names.
#pragma once

#include <array>
#include <cstdint>
#include <string>

enum TProjectInfoName : uint8_t {
  piFileVersion,
  piFileDescription,
  piLegalCopyright,
  piCompanyName,
  piInternalName,
  piLegalTrademarks,
  piOriginalFilename,
  piProductName,
  piProductVersion,
  piAuthor,
  piEMail,
  piRelease,
  piWeb,
};
inline constexpr int kProjectInfoCount = 13;

class TProjectInfo {
 public:
  // Reads the information of fileName; a file without it leaves every field empty.
  explicit TProjectInfo(const std::string& fileName);
  const std::string& GetInfo(TProjectInfoName name) const { return info_[name]; }
  void SetInfo(TProjectInfoName name, std::string value) { info_[name] = std::move(value); }
  const std::string& FileName() const { return fileName_; }

 private:
  std::array<std::string, kProjectInfoCount> info_;
  std::string fileName_;
};

// "FileVersion", "FileDescription", ...: the keys of the fields; filled at start-up.
const std::string& ProjectInfoKeyName(TProjectInfoName name);
void InitProjectInfoKeyNames();
// The program's own information, created on first use for ExeFileName(), with the company name of
// the build and the executable's name without extension where the information has none.
std::string ProjectInfo(TProjectInfoName name);
void ReleaseProjectInfo();

// "1, 2, 0, 15" reads 1.2.0.15; a file version without dots is prefixed by a product version
// that has them.
void NormalizeVersions(std::string& fileVersion, std::string& productVersion);
