/*
 * Holds an INI-style settings file in memory and reads it only when it is first needed:
 * FindSection, GetSection and SaveToFile call LoadFromFile, which appends what ParseText finds to
 * the sections already held. Loaded, Saved and Unreadable together decide whether a lookup reads
 * the file and whether saving or destruction writes it. ReadRegistryFile looks up one value
 * through a temporary instance and records in a function-local flag whether the file was
 * unreadable.
 */
#include "files/uDIniFile.h"

#include "files/uFile.h"
#include "files/uFiles.h"
#include "files/uIOReport.h"
#include "text/uMath.h"

TDIniFile::TDIniFile(const std::string& fileName) {
  fileName_ = fileName;
  // Clear marks the empty content loaded and unsaved; the next two lines undo that, so the first
  // lookup reads the file and nothing is written unless it changes.
  Clear();
  Loaded = false;
  Saved = true;
}

TDIniFile::~TDIniFile() {
  // A refused save leaves Saved false, so this tries again and is refused again with a second
  // warning.
  if (!Saved) SaveToFile(fileName_);
  optionHandlers_.clear();
  Clear();
}

void TDIniFile::Clear() {
  Sections.clear();
  SectionCount = 0;
  Loaded = true;
  Saved = false;
}

void TDIniFile::RWOptions(bool save) {
  if (!save) {
    Clear();
    // Handlers that read options then trigger a fresh read of the file through FindSection.
    Loaded = false;
  }
  for (const TRWOptions& handler : optionHandlers_) handler(save);
  if (save) SaveToFile(fileName_);
}

void TDIniFile::LoadFromFile(const std::string& name) {
  if (!name.empty()) fileName_ = name;
  if (!FileExists(fileName_)) {
    // A missing file reads as empty and counts as saved, so reading alone never creates it.
    Loaded = true;
    Saved = true;
    return;
  }
  Saved = true;
  std::string text;
  if (!ReadStringFromFile(fileName_, text)) {
    // Loaded keeps its value, so FindSection does not retry and SaveToFile refuses to write.
    Unreadable = true;
    return;
  }
  ParseText(text);
  Loaded = true;
}

TIniSection& TDIniFile::AddSection(const std::string& name) {
  int32_t capacity = SectionCount + 1;
  // Entries past SectionCount are spares; Sections is resized only when GrowCapacity says so, and
  // a reused entry is overwritten.
  if (GrowCapacity(static_cast<int32_t>(Sections.size()), capacity)) Sections.resize(capacity);
  TIniSection& section = Sections[static_cast<size_t>(SectionCount++)];
  section = TIniSection{0, name, {}};
  return section;
}

void TDIniFile::ParseText(const std::string& text) {
  TIniSection* section = nullptr;
  int index = 1;
  const int length = static_cast<int>(text.size());
  // ReadTextLine takes a 1-based index and moves it past the line it returns.
  while (index <= length) {
    const std::string line = ReadTextLine(text, index);
    if (line.empty()) continue;
    if (line[0] == '[') {
      std::string name = line.substr(1);
      // Only one trailing ']' is cut, so "[Environment] " names the section "Environment] ".
      if (!name.empty() && name.back() == ']') name.pop_back();
      section = &AddSection(name);
      continue;
    }
    if (section == nullptr) continue;  // keys above the first section are dropped
    const size_t eq = line.find('=');
    int32_t capacity = section->KeyCount + 1;
    if (GrowCapacity(static_cast<int32_t>(section->Keys.size()), capacity)) {
      section->Keys.resize(capacity);
    }
    // The name runs to the first '=': "k=v=w" gives "k" and "v=w"; a line without one is all name,
    // with an empty value.
    section->Keys[static_cast<size_t>(section->KeyCount++)] =
        TStringPair{line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1)};
  }
}

int32_t TDIniFile::FindSection(const std::string& name) {
  if (!Loaded && !Unreadable) LoadFromFile(fileName_);
  for (int32_t i = 0; i < SectionCount; ++i) {
    if (Sections[static_cast<size_t>(i)].Name == name) return i;
  }
  return -1;
}

const TIniSection* TDIniFile::GetSection(const std::string& name) {
  const int32_t index = FindSection(name);
  // The pointer stays valid only until Sections is next resized.
  return index < 0 ? nullptr : &Sections[static_cast<size_t>(index)];
}

std::string TDIniFile::SaveText() const {
  std::string text = "\r\n";
  for (int32_t i = 0; i < SectionCount; ++i) {
    const TIniSection& section = Sections[static_cast<size_t>(i)];
    if (i > 0) text += "\r\n";
    text += "[" + section.Name + "]\r\n";
    for (int32_t k = 0; k < section.KeyCount; ++k) {
      const TStringPair& key = section.Keys[static_cast<size_t>(k)];
      text += key.Name + "=" + key.Value + "\r\n";
    }
  }
  return text;
}

void TDIniFile::SaveToFile(const std::string& name) {
  // Reading first keeps the file's content; the new name is taken only after this check.
  if (!Loaded) LoadFromFile(fileName_);
  if (!Loaded) {
    IOReport().Warning("Settings file %1 is not saved, because it could not be read.", {fileName_});
    Saved = false;
    return;
  }
  if (!name.empty()) fileName_ = name;
  Saved = WriteStringToFile(fileName_, SaveText(), false, fcUTF8);
}

std::string RegistryFileName() {
  return UserDataFolder() + "registry.ini";
}

namespace {

bool& RegistryUnreadable() {
  static bool unreadable = false;
  return unreadable;
}

}  // namespace

bool RegistryFileUnreadable() {
  return RegistryUnreadable();
}

void ReadRegistryFile(const std::string& key, const std::string& valueName, std::string& result) {
  const std::string fileName = RegistryFileName();
  RegistryUnreadable() = false;
  if (!FileExists(fileName)) return;
  TDIniFile registry(fileName);
  const TIniSection* section = registry.GetSection(key);
  RegistryUnreadable() = registry.Unreadable;
  if (section == nullptr) return;
  // A missing file or section keeps result; a section without valueName leaves it empty.
  result.clear();
  for (int32_t i = 0; i < section->KeyCount; ++i) {
    const TStringPair& pair = section->Keys[static_cast<size_t>(i)];
    if (pair.Name == valueName) {
      result = pair.Value;
      return;
    }
  }
}
