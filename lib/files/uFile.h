// TFile: the one class through which file contents are read and written. A 64 KiB buffer with
// 64-bit positions, line reading with charset detection from the byte-order mark, marks written
// to new files, and protected writing: a rewrite goes to a temporary copy that replaces the file
// only at Close. Every failed system call asks Retry or Ignore through the I/O report
// (uIOReport.h), which the program shows on the console.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/uCharset.h"
#include "platform/File.h"
#include "text/uStrings.h"

enum TFileMode : uint8_t { fmReadOnly, fmRewrite, fmAppend, fmReadAndWrite };

// The ordinal indexes the table of byte-order marks.
enum TFileCharset : uint8_t {
  fcAnsi,
  fcUTF8,
  fcUTF16BE,
  fcUTF16LE,
  fcUTF32BE,
  fcUTF32LE,
  fcUTF7v8,
  fcUTF7v9,
  fcUTF7vPlus,
  fcUTF7vSlash,
  fcUTF1,
  fcUTFEBCDIC,
  fcSCSU,
  fcBOCU1,
  fcBOCU1FF,
  fcGB18030,
};
inline constexpr int kFileCharsetCount = 16;

// The byte-order mark of a charset; empty for fcAnsi.
std::string_view CharsetMark(TFileCharset charset);
// Whether lines in the charset are read as text; the others are only recognised by their mark.
bool ReadsAsText(TFileCharset charset);

// "Read Only", "Rewrite", ... for the "Opening for" trace; filled at start-up.
void InitFileModeNames();
std::string FileModeName(TFileMode mode);
void ReleaseFileModeNames();

// Flags of Open (the values of the Windows creation flags, kept on every system).
inline constexpr uint32_t FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr uint32_t FILE_FLAG_NO_BUFFERING = 0x20000000;
inline constexpr uint32_t FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
inline constexpr uint32_t NoPrefix = 0x00000008;

class TFile;
// The charset a file opened for reading was taken in, and why, for the log.
std::string CharsetDescription(const TFile& file);

class TFile {
 public:
  TFile() = default;
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Settings, before Open.
  TFileCharset Charset = fcUTF8;
  bool Protection = true;
  TFileCharset DefaultCharset = fcAnsi;
  // A file opened for reading without a mark is read as UTF-8 when its whole content is
  // well-formed UTF-8 and holds a byte outside ASCII (ANSI text rarely is), else in
  // DefaultCharset. Decided once at Open, so all its lines are read alike.
  bool GuessUtf8 = false;
  bool DeleteAfterClose = false;
  // False: a failed operation neither reports nor asks; it fails at once and leaves its code in
  // LastError, for a caller that asks the question itself at a better moment (the log).
  bool AskOnError = true;
  uint32_t LastError() const { return lastError_; }

  bool Open(const std::string& fileName, TFileMode mode, uint32_t flags);
  bool Close(bool changeFileDate, bool discard);
  bool Opened() const { return handle_ != platform::kInvalidHandle; }
  bool Eof() const { return filePos_ >= fileSize_; }

  // Unbuffered transfer at the system's file position.
  bool BlockRead(void* buffer, int32_t count);
  bool BlockWrite(const void* buffer, int32_t count);
  bool Seek(int64_t position);
  bool SeekBegin() { return Seek(0); }
  bool SeekEnd() { return Seek(fileSize_); }
  bool Truncate();
  bool Flush();

  // The next line without its line end: the raw bytes, or converted from Charset to ANSI.
  bool ReadlnRaw(std::string& line);
  bool Readln(std::string& line);
  // How the last line of Readln came through its conversion; when not tsExact, RawLine holds
  // its bytes as they stand in the file.
  TTextStatus LineStatus() const { return lineStatus_; }
  const std::string& RawLine() const { return rawLine_; }
  // Buffered writing at FilePos.
  bool WriteBytes(const void* buffer, int32_t count);
  bool WriteRaw(const std::string& text);
  bool Write(const std::string& text);

  const std::string& FileName() const { return fileName_; }
  const std::string& TempFileName() const { return tempFileName_; }
  TFileMode Mode() const { return mode_; }
  platform::FileHandle Handle() const { return handle_; }
  int64_t HeaderSize() const { return headerSize_; }
  int64_t FilePos() const { return filePos_; }
  int64_t FileSize() const { return fileSize_; }

  static constexpr int64_t kBufferSize = 65536;

 private:
  // Reports the failure and asks Retry or Ignore (unless AskOnError is off); true for Retry.
  bool AskRetry(const std::string& name, uint32_t error);
  bool ChooseFile(const std::string& fileName, TFileMode mode);
  bool ClearTempFile();
  bool Transfer(bool writing, void* buffer, int32_t count);
  bool OpenHandle(TFileMode mode, uint32_t flags);
  void ReadPrefix();
  void WritePrefix();
  void ResetBuffer();
  bool FlushBuffer();
  bool FillReadBuffer();
  bool MoveWriteBuffer();
  bool ContentIsUtf8();
  bool BufferIsAscii(int64_t limit);
  int PeekByte(int64_t position);
  int Utf16UnitAt(int64_t position, bool bigEndian);
  bool ReadlnUtf16(std::string& line, bool bigEndian);
  void StampWriteTime();
  bool CloseHandle();
  // Copies the temporary copy over the real file; false (reported) when that fails.
  bool Commit();

  platform::FileHandle handle_ = platform::kInvalidHandle;
  std::string fileName_;
  std::string tempFileName_;
  std::string targetName_;  // fileName_ completed to a full path
  TFileMode mode_ = fmReadOnly;
  std::vector<char> buffer_;
  int64_t bufferStart_ = INT64_MAX;
  int64_t bufferEnd_ = 0;
  bool bufferForWriting_ = false;
  int8_t bufferAscii_ = -1;  // see BufferIsAscii; -1 not known yet
  bool lineAscii_ = false;   // the last line read came from ASCII buffers only
  TTextStatus lineStatus_ = tsExact;
  uint32_t lastError_ = 0;
  std::string rawLine_;
  // The dirty bytes lie in [dirtyFrom_, dirtyTo_): only they are written back, so bytes of
  // the buffer that were never read or written cannot reach the file.
  int64_t dirtyFrom_ = INT64_MAX;
  int64_t dirtyTo_ = 0;
  int64_t headerSize_ = 0;
  int64_t filePos_ = 0;
  int64_t fileSize_ = 0;
};
