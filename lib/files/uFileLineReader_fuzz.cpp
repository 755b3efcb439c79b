// Fuzz target: a script file is the user's text, maybe damaged. Whatever its bytes, in each
// code page and with or without a byte-order mark, the reader must hand on every line or report
// it by its number: a line that vanishes silently could be a Password or an Include line.
//
// The first input byte chooses the case: bit 0 the code page (UTF-8 or WINDOWS-1250), bits 1-2
// the start of the file (the bytes as given, a UTF-8 mark, a UTF-8 mark before a long first line
// that crosses the reader's 64 KiB buffer, or the bytes as given after such a line), bits 3-7
// the length of that long line's tail. The other bytes follow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "files/uCharset.h"
#include "files/uFile.h"
#include "files/uFileLineReader.h"
#include "FuzzSupport.h"

namespace {

std::string* scriptPath = nullptr;

class Collector : public TFileLineReader {
 public:
  using TFileLineReader::TFileLineReader;
  // Line numbers in the order the reader gave them, each with its text (returned) or its
  // bytes (dropped).
  std::vector<std::pair<int64_t, std::string>> Returned;
  std::vector<std::pair<int64_t, std::string>> Dropped;
  int64_t Number = 0;

 protected:
  void ParseLine(const std::string& line) override { Returned.emplace_back(++Number, line); }
  void LineDropped(int64_t lineNumber, const std::string& rawLine) override {
    if (lineNumber != ++Number) std::abort();  // a number skipped or repeated
    Dropped.emplace_back(lineNumber, rawLine);
  }
};

// The lines of the file's text after its mark: a line feed, a carriage return or the two
// together end a line, the end of the file ends the last line, and a final line end adds no
// empty line.
std::vector<std::string> ExpectedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  (void)argc;
  fuzzsupport::StartUp((*argv)[0]);
  scriptPath = new std::string(fuzzsupport::TempFolder() + "script.txt");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string bom = "\xEF\xBB\xBF";
  const std::string longLine(TFile::kBufferSize - 8 + (mode >> 3), 'L');
  std::string bytes;
  switch ((mode >> 1) & 3) {
    case 0: bytes = body; break;
    case 1: bytes = bom + body; break;
    case 2: bytes = bom + longLine + body; break;
    default: bytes = longLine + body; break;
  }
  SetAnsiCodePage((mode & 1) != 0 ? "WINDOWS-1250" : "UTF-8");
  fuzzsupport::WriteFile(*scriptPath, bytes);

  // What the file layer makes of the start of the file decides how its lines are read.
  TFileCharset charset = fcAnsi;
  int64_t header = 0;
  {
    TFile probe;
    probe.GuessUtf8 = true;  // as the reader does
    if (!probe.Open(*scriptPath, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN)) std::abort();
    charset = probe.Charset;
    header = probe.HeaderSize();
    probe.Close(false, false);
  }

  Collector reader(*scriptPath);
  const bool parsed = reader.Parse();
  // A mark of a charset the reader cannot take (UTF-32, UTF-7, UTF-EBCDIC...) fails the file
  // as a whole, before any line.
  if (parsed != ReadsAsText(charset) || (!parsed && reader.Number != 0)) std::abort();
  if (!parsed) return 0;

  // Every line number once, in order, either returned or dropped.
  if (reader.Returned.size() + reader.Dropped.size() != static_cast<size_t>(reader.Number)) {
    std::abort();
  }
  if (charset != fcAnsi && charset != fcUTF8) return 0;  // read as no text: lines are emptied
  const std::vector<std::string> lines = ExpectedLines(bytes.substr(static_cast<size_t>(header)));
  if (static_cast<size_t>(reader.Number) != lines.size()) std::abort();
  for (const auto& [number, text] : reader.Returned) {
    const std::string& raw = lines[static_cast<size_t>(number - 1)];
    if (charset == fcAnsi) {
      if (text != raw) std::abort();
      continue;
    }
    std::string converted = raw;
    if (Utf8ToAnsiInPlace(converted) != tsExact || text != converted) std::abort();
  }
  for (const auto& [number, raw] : reader.Dropped) {
    if (charset == fcAnsi) std::abort();  // a line in the code page is never dropped
    if (raw != lines[static_cast<size_t>(number - 1)]) std::abort();
    std::string converted = raw;
    if (Utf8ToAnsiInPlace(converted) == tsExact) std::abort();  // a readable line was dropped
  }
  return 0;
}
