/*
 * Runs the read loop for line-interpreting files. Parse opens with UTF-8 guessing and refuses a
 * charset not read as text. It hands each line to ParseLine, or to a numbered warning and
 * LineDropped when its conversion was malformed or lossy.
 */
#include "files/uFileLineReader.h"

#include "files/uIOReport.h"

namespace {

void ReportDroppedLine(const std::string& fileName, int64_t lineNumber, TTextStatus status,
                       TFileCharset charset) {
  // tsMalformed names UTF-8 or UTF-16; any other dropped status names the code page. The line's
  // text is never put into the message.
  const std::string text =
      status == tsMalformed
          ? std::string("Line %2 of %1 is not valid ") + (charset == fcUTF8 ? "UTF-8" : "UTF-16") +
                " text and is skipped."
          : "Line %2 of %1 holds characters that the system's code page cannot hold and is "
            "skipped.";
  IOReport().Warning(text, {fileName, std::to_string(lineNumber)});
}

}  // namespace

bool TFileLineReader::Parse() {
  TFile file;
  file.GuessUtf8 = true;
  if (!file.Open(FileName, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN)) return false;
  Charset = file.Charset;
  CharsetMarked = file.HeaderSize() > 0;
  if (!ReadsAsText(Charset)) {
    file.Close(true, false);
    CharsetUnsupported();
    return false;
  }
  CharsetTaken(CharsetDescription(file));
  Stopped = false;
  std::string line;
  int64_t lineNumber = 0;
  // lineNumber counts dropped lines too, so numbers match the file's lines; Stop takes effect
  // after the current line.
  while (!file.Eof() && !Stopped) {
    file.Readln(line);
    ++lineNumber;
    const TTextStatus status = file.LineStatus();
    if (status == tsMalformed || status == tsLossy) {
      ReportDroppedLine(FileName, lineNumber, status, Charset);
      LineDropped(lineNumber, file.RawLine());
      continue;
    }
    ParseLine(line);
  }
  file.Close(true, false);
  return true;
}

void TFileLineReader::LineDropped(int64_t /*lineNumber*/, const std::string& /*rawLine*/) {}

void TFileLineReader::CharsetUnsupported() {
  IOReport().Warning("Unsupported charset in file %1", {FileName});
}
