// TFileLineReader: the base of files interpreted line by line. Parse reads the file from the
// first line to the last and hands each line to ParseLine, which a derived class supplies and
// which can end the reading with Stop. CR, LF and CR LF end a line. The file's charset is
// decided once, before the first line: its byte-order mark, else UTF-8 when the whole file is
// UTF-8 text beyond ASCII, else the code page. A line whose text cannot be read exactly
// (malformed UTF-8 or UTF-16, or characters the code page lacks) is not handed on: it draws a
// warning with the file name and its line number, never its text, and goes to LineDropped.
#pragma once

#include <cstdint>
#include <string>

#include "files/uFile.h"

class TFileLineReader {
 public:
  explicit TFileLineReader(const std::string& fileName) : FileName(fileName) {}
  virtual ~TFileLineReader() = default;

  // Reads the whole file; false when it could not be opened (reported by the file layer) or is
  // in a charset that is not read as text (reported by CharsetUnsupported). An error thrown by
  // ParseLine ends the reading and reaches the caller.
  bool Parse();
  // Parse returns after the line being handled.
  void Stop() { Stopped = true; }

  bool Stopped = false;
  const std::string FileName;
  // The charset the file is read in, and whether its byte-order mark named it; set by Parse.
  TFileCharset Charset = fcAnsi;
  bool CharsetMarked = false;

 protected:
  virtual void ParseLine(const std::string& line) = 0;
  // A line that was skipped, numbered from 1, with its bytes as they stand in the file.
  virtual void LineDropped(int64_t lineNumber, const std::string& rawLine);
  // The file is open and its charset decided (description as CharsetDescription gives it).
  virtual void CharsetTaken(const std::string& /*description*/) {}
  // The file is in a charset that is not read as text: it is not read. Shown as a warning here.
  virtual void CharsetUnsupported();
};
