// Fuzz target: Environment.ini is edited by hand. Any bytes must parse without harm, and what
// is held after parsing must survive being saved and read back, in memory and through a real
// file, so that a saved settings file never loses or changes a key.
//
// The first input byte chooses the code page (bit 0: UTF-8 or WINDOWS-1250), whether the round
// trip also goes through a file (bit 1), and whether the bytes are also read as a file of their
// own (bit 2), which must give what parsing its text gives; the other bytes are the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "files/uCharset.h"
#include "files/uDIniFile.h"
#include "files/uFile.h"

namespace {

std::string* iniPath = nullptr;

void CheckSame(const TDIniFile& a, const TDIniFile& b) {
  if (a.SectionCount != b.SectionCount) std::abort();
  for (int32_t i = 0; i < a.SectionCount; ++i) {
    const TIniSection& x = a.Sections[static_cast<size_t>(i)];
    const TIniSection& y = b.Sections[static_cast<size_t>(i)];
    if (x.Name != y.Name || x.KeyCount != y.KeyCount) std::abort();
    for (int32_t k = 0; k < x.KeyCount; ++k) {
      const TStringPair& p = x.Keys[static_cast<size_t>(k)];
      const TStringPair& q = y.Keys[static_cast<size_t>(k)];
      if (p.Name != q.Name || p.Value != q.Value) std::abort();
    }
  }
}

// Names and values as parsed: no line break in any, no "=" in a key's name.
void CheckParts(const TDIniFile& ini) {
  for (int32_t i = 0; i < ini.SectionCount; ++i) {
    const TIniSection& section = ini.Sections[static_cast<size_t>(i)];
    if (section.Name.find_first_of("\r\n") != std::string::npos) std::abort();
    if (section.KeyCount < 0 || static_cast<size_t>(section.KeyCount) > section.Keys.size()) {
      std::abort();
    }
    for (int32_t k = 0; k < section.KeyCount; ++k) {
      const TStringPair& key = section.Keys[static_cast<size_t>(k)];
      if (key.Name.find_first_of("\r\n=") != std::string::npos) std::abort();
      if (key.Value.find_first_of("\r\n") != std::string::npos) std::abort();
      if (!key.Name.empty() && key.Name[0] == '[') std::abort();  // that line opens a section
    }
  }
}

// The bytes as a file: read with its byte-order mark, if any, the same as its text parsed. A
// mark of a charset that is not read leaves the file unread, holding nothing.
void CheckReadAsFile(const std::string& bytes) {
  fuzzsupport::WriteFile(*iniPath, bytes);
  TDIniFile read(*iniPath);
  (void)read.FindSection("");
  // The file layer's charset, by the first mark the bytes begin with (only UTF-8 is compared
  // here); without a mark, UTF-8 where all of it is UTF-8 beyond ASCII, else the code page.
  std::string text = bytes;
  bool marked = false;
  for (int i = 1; i < kFileCharsetCount; ++i) {
    const TFileCharset charset = static_cast<TFileCharset>(i);
    const std::string_view mark = CharsetMark(charset);
    if (!bytes.starts_with(mark)) continue;
    if (!ReadsAsText(charset)) {
      if (read.Loaded || !read.Unreadable || read.SectionCount != 0) std::abort();
      return;
    }
    if (!read.Loaded) std::abort();
    if (i != fcUTF8) return;  // another conversion
    text = Utf8ToAnsi(bytes.substr(mark.size()));
    marked = true;
    break;
  }
  if (!read.Loaded) std::abort();
  if (!marked && !IsAscii(bytes) && IsWellFormedUtf8(bytes)) text = Utf8ToAnsi(bytes);
  TDIniFile parsed("");
  parsed.ParseText(text);
  parsed.Loaded = true;
  CheckSame(parsed, read);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  (void)argc;
  fuzzsupport::StartUp((*argv)[0]);
  iniPath = new std::string(fuzzsupport::TempFolder() + "Environment.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  SetAnsiCodePage((mode & 1) != 0 ? "WINDOWS-1250" : "UTF-8");

  if ((mode & 4) != 0) CheckReadAsFile(text);

  TDIniFile parsed("");
  parsed.ParseText(text);
  parsed.Loaded = true;
  CheckParts(parsed);

  const std::string saved = parsed.SaveText();
  TDIniFile again("");
  again.ParseText(saved);
  again.Loaded = true;
  CheckSame(parsed, again);
  if (again.SaveText() != saved) std::abort();

  // Through a file: only for text the code page can hold, as the file is written in UTF-8.
  if ((mode & 2) == 0 || Utf8ToAnsi(AnsiToUtf8(text)) != text) return 0;
  parsed.SaveToFile(*iniPath);
  if (!parsed.Saved) std::abort();
  TDIniFile read(*iniPath);
  (void)read.FindSection("");  // reads the file
  if (!read.Loaded) std::abort();
  CheckSame(parsed, read);
  return 0;
}
