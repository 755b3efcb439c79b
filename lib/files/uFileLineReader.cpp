#include "files/uFileLineReader.h"

#include "files/uFile.h"

void TFileLineReader::Parse() {
  TFile file;
  if (!file.Open(FileName, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN)) return;
  Stopped = false;
  std::string line;
  while (!file.Eof() && !Stopped) {
    file.Readln(line);
    ParseLine(line);
  }
  file.Close(true, false);
}
