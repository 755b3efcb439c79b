// TDIniFile: an INI-style settings file held in memory: named sections, each an ordered list of
// name and value pairs. Read lazily on the first lookup; names are exact (case counts) and
// nothing is trimmed; a repeated section name opens a second section.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/uRWFile.h"
#include "text/uStrings.h"

using TRWOptions = std::function<void(bool save)>;
using TKeys = std::vector<TStringPair>;

struct TIniSection {
  int32_t KeyCount = 0;  // keys in use; Keys may hold spare entries
  std::string Name;
  TKeys Keys;
};

// The registry of the current user on POSIX: the value of a key in registry.ini of the per-user
// data folder (see platform/Registry.h); result is kept when the key does not exist.
void ReadRegistryFile(const std::string& key, const std::string& valueName, std::string& result);
// That file's name.
std::string RegistryFileName();
// Whether the last ReadRegistryFile found the file but could not read it (a charset that is
// not read, for one): no value of it was used.
bool RegistryFileUnreadable();

class TDIniFile : public TRWFile {
 public:
  explicit TDIniFile(const std::string& fileName);
  // Writes the file when something is waiting to be saved.
  ~TDIniFile() override;

  // Index of the first section of that name, or -1; reads the file first when not loaded.
  int32_t FindSection(const std::string& name);
  const TIniSection* GetSection(const std::string& name);
  // Parses a file into sections, after those already held. A missing file reads as empty.
  void LoadFromFile(const std::string& name);
  // Writes every section. Refused while the file could not be read, as the content in memory
  // is then incomplete and would replace the file's real content.
  void SaveToFile(const std::string& name);
  void AddOptionHandler(TRWOptions handler) { optionHandlers_.push_back(std::move(handler)); }
  // The text SaveToFile writes.
  std::string SaveText() const;
  // Parses the text of a file (as ReadStringFromFile gives it) into sections, after those
  // already held.
  void ParseText(const std::string& text);

  bool Loaded = false;
  bool Saved = true;
  // The file exists but could not be read (it is then not read again, nor saved over).
  bool Unreadable = false;
  int32_t SectionCount = 0;
  std::vector<TIniSection> Sections;

 protected:
  void RWOptions(bool save) override;

 private:
  void Clear();
  TIniSection& AddSection(const std::string& name);

  std::vector<TRWOptions> optionHandlers_;
};
