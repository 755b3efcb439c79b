// TFileLineReader: the base of files interpreted line by line. Parse reads the file from the
// first line to the last and hands each line to ParseLine, which a derived class supplies and
// which can end the reading with Stop. A line whose text cannot be read exactly (malformed
// UTF-8, or characters the code page lacks) is not handed on: it draws a warning with the file
// name and its line number, never its text, and goes to LineDropped.
#pragma once

#include <cstdint>
#include <string>

class TFileLineReader {
 public:
  explicit TFileLineReader(const std::string& fileName) : FileName(fileName) {}
  virtual ~TFileLineReader() = default;

  // Reads the whole file; false when it could not be opened (reported by the file layer). An
  // error thrown by ParseLine ends the reading and reaches the caller.
  bool Parse();
  // Parse returns after the line being handled.
  void Stop() { Stopped = true; }

  bool Stopped = false;
  const std::string FileName;

 protected:
  virtual void ParseLine(const std::string& line) = 0;
  // A line that was skipped, numbered from 1, with its bytes as they stand in the file.
  virtual void LineDropped(int64_t lineNumber, const std::string& rawLine);
};
