#include "files/uFileLineReader.h"

#include "files/uFile.h"
#include "files/uIOReport.h"

namespace {

void ReportDroppedLine(const std::string& fileName, int64_t lineNumber, TTextStatus status) {
  const std::string text = status == tsMalformed
                               ? "Line %2 of %1 is not valid UTF-8 text and is skipped."
                               : "Line %2 of %1 holds characters that the system's code page "
                                 "cannot hold and is skipped.";
  IOReport().Warning(text, {fileName, std::to_string(lineNumber)});
}

}  // namespace

bool TFileLineReader::Parse() {
  TFile file;
  if (!file.Open(FileName, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN)) return false;
  Stopped = false;
  std::string line;
  int64_t lineNumber = 0;
  while (!file.Eof() && !Stopped) {
    file.Readln(line);
    ++lineNumber;
    const TTextStatus status = file.LineStatus();
    if (status == tsMalformed || status == tsLossy) {
      ReportDroppedLine(FileName, lineNumber, status);
      LineDropped(lineNumber, file.RawLine());
      continue;
    }
    ParseLine(line);
  }
  file.Close(true, false);
  return true;
}

void TFileLineReader::LineDropped(int64_t /*lineNumber*/, const std::string& /*rawLine*/) {}
