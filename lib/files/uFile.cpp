/*
 * Implements TFile over platform file calls. Open picks the real path or a private temporary copy,
 * opens the handle, then reads a byte-order mark or writes one. Reads and writes then go through
 * one 64 KiB buffer, and Close writes back its dirty bytes before the copy replaces the file.
 * Callers' positions start after any mark ReadPrefix found, because Seek adds headerSize_ to each.
 * Each failing system call loops through AskRetry, which records the error code and, when
 * AskOnError is on, asks the I/O report whether to try again.
 */
#include "files/uFile.h"

#include <algorithm>
#include <cstring>

#include "files/uCharset.h"
#include "files/uFiles.h"
#include "files/uIOReport.h"
#include "platform/Dir.h"
#include "platform/Error.h"
#include "text/uOutputFormat.h"

namespace {

// Created by InitFileModeNames and freed by ReleaseFileModeNames; while it is null, FileModeName
// gives an empty string.
TArrayOfString* fileModeNames = nullptr;

// In TFileMode order, so each mode's display name sits at its ordinal.
constexpr const char* kFileModeIdentifiers[] = {"fmReadOnly", "fmRewrite", "fmAppend",
                                                "fmReadAndWrite"};

// Indexed by TFileCharset ordinal. The fcAnsi entry is empty, so ReadPrefix skips it and
// WritePrefix writes nothing for it. Explicit lengths keep embedded zero bytes inside the marks.
constexpr std::string_view kMarks[kFileCharsetCount] = {
    {},
    {"\xEF\xBB\xBF", 3},
    {"\xFE\xFF", 2},
    {"\xFF\xFE", 2},
    {"\x00\x00\xFE\xFF", 4},
    {"\xFF\xFE\x00\x00", 4},
    {"+/v8", 4},
    {"+/v9", 4},
    {"+/v+", 4},
    {"+/v/", 4},
    {"\xF7\x64\x4C", 3},
    {"\xDD\x73\x66\x73", 4},
    {"\x0E\xFE\xFF", 3},
    {"\xFB\xEE\x28", 3},
    {"\xFB\xEE\x28\xFF", 4},
    {"\x84\x31\x95\x33", 4},
};

// One display name per TFileCharset, parallel to kMarks, used only by CharsetDescription.
constexpr const char* kCharsetNames[kFileCharsetCount] = {
    "",      "UTF-8", "UTF-16 BE", "UTF-16 LE",  "UTF-32 BE", "UTF-32 LE", "UTF-7",  "UTF-7",
    "UTF-7", "UTF-7", "UTF-1",     "UTF-EBCDIC", "SCSU",      "BOCU-1",    "BOCU-1", "GB 18030",
};

// fmAppend is not counted, so ChooseFile gives an appending file no temporary copy and appends
// reach the real file at once.
bool IsWriteMode(TFileMode mode) {
  return mode == fmRewrite || mode == fmReadAndWrite;
}

// True when no other writer holds the file: a temporary copy that another writer still holds
// is theirs and must not be deleted.
bool NoOtherWriter(const std::string& path, uint32_t& error) {
  platform::FileHandle probe;
  platform::FileOpenOptions options;
  options.ExclusiveLock = true;
  if (!platform::OpenFile(path, options, probe, error)) return false;
  platform::CloseFile(probe, error);
  return true;
}

}  // namespace

// No range check: charset must be below kFileCharsetCount.
std::string_view CharsetMark(TFileCharset charset) {
  return kMarks[charset];
}

// Exactly the charsets for which Readln has a conversion; lines in any other charset come back
// empty with tsUnsupported.
bool ReadsAsText(TFileCharset charset) {
  return charset == fcAnsi || charset == fcUTF8 || charset == fcUTF16LE || charset == fcUTF16BE;
}

// A mark found at Open names the charset. Without a mark, fcAnsi names the code page. Otherwise
// the UTF-8 note is added only when GuessUtf8 is on and Charset is fcUTF8.
std::string CharsetDescription(const TFile& file) {
  if (file.HeaderSize() > 0) {
    return std::string(kCharsetNames[file.Charset]) + ", as its byte-order mark says";
  }
  if (file.Charset == fcAnsi) {
    return "the code page " + AnsiCodePage() + " (no byte-order mark, and no UTF-8 beyond ASCII)";
  }
  return std::string(kCharsetNames[file.Charset]) + " (no byte-order mark" +
         (file.GuessUtf8 && file.Charset == fcUTF8 ? ", UTF-8 throughout)" : ")");
}

void InitFileModeNames() {
  // Repeated calls reuse the array and refill it.
  if (fileModeNames == nullptr) fileModeNames = new TArrayOfString;
  *fileModeNames = EnumDisplayNames(kFileModeIdentifiers);
}

void ReleaseFileModeNames() {
  delete fileModeNames;
  fileModeNames = nullptr;
}

std::string FileModeName(TFileMode mode) {
  // Empty before InitFileModeNames, after ReleaseFileModeNames, or for a mode past the table.
  return fileModeNames != nullptr && mode < fileModeNames->size() ? (*fileModeNames)[mode] : "";
}

TFile::~TFile() {
  // Discards rather than commits: with Protection the temporary copy is not copied over the real
  // file, so an unclosed write leaves that file unchanged.
  if (Opened()) {
    IOReport().Warning("Forcing close of file %1.", {tempFileName_});
    Close(true, true);
  }
}

bool TFile::Open(const std::string& fileName, TFileMode mode, uint32_t flags) {
  // Reopening commits the previous file (discard is false), so its writes reach it.
  if (Opened()) {
    IOReport().Warning("Forcing close file %1.", {fileName});
    Close(true, false);
  }
  // State of an earlier file is cleared before anything can fail, so a failed Open leaves no old
  // buffer or position behind.
  fileName_ = fileName;
  filePos_ = 0;
  mode_ = mode;
  ResetBuffer();
  if (!ChooseFile(fileName, mode)) return false;
  if (IOReport().Tracing()) {
    IOReport().Trace("Opening for " + FileModeName(mode) + " " + tempFileName_);
  }
  if (!OpenHandle(mode, flags)) return false;
  // A negative size from the handle query is taken as 0.
  fileSize_ = std::max<int64_t>(FileSizeByHandle(handle_), 0);
  // Reset before ReadPrefix, whose BlockRead and SeekBegin must work on raw file positions.
  headerSize_ = 0;
  const bool noPrefix = (flags & NoPrefix) != 0;
  switch (mode) {
    case fmReadOnly:
    case fmReadAndWrite:
      // No mark is read with NoPrefix or FILE_FLAG_NO_BUFFERING, so Charset keeps the value set
      // before Open.
      if (!noPrefix && (flags & FILE_FLAG_NO_BUFFERING) == 0) ReadPrefix();
      break;
    case fmRewrite:
      // Truncate cuts at position 0. WritePrefix then writes through BlockWrite with headerSize_
      // still 0, so FilePos counts the mark's bytes in a rewritten file.
      Truncate();
      if (!noPrefix) WritePrefix();
      break;
    case fmAppend:
      // An appended file that already has bytes gets no second mark; an empty one gets a mark like
      // a new file. No mark is read here, so SeekEnd goes to the raw end.
      if (fileSize_ > 0)
        SeekEnd();
      else if (!noPrefix)
        WritePrefix();
      break;
  }
  return true;
}

bool TFile::ChooseFile(const std::string& fileName, TFileMode mode) {
  targetName_ = CompletePath(fileName);
  if (!Protection || !IsWriteMode(mode)) {
    tempFileName_ = targetName_;
    return true;
  }
  // Every protected write of a file with this name uses the same copy in the program's temporary
  // folder, so a leftover copy is cleared first.
  tempFileName_ = ProgramTempFolder() + "~" + ExtractFileName(fileName);
  if (!ClearTempFile()) return false;
  if (mode == fmReadAndWrite && platform::FileExists(targetName_)) {
    // For read-and-write the copy starts as the current file, so changes apply to its content; a
    // rewrite starts from an empty copy.
    FileCopy(targetName_, tempFileName_, false);
  }
  return true;
}

// The temporary folder must be private to this user; both it and a busy temporary copy ask
// Retry or Ignore.
bool TFile::ClearTempFile() {
  for (;;) {
    uint32_t error = 0;
    // failed names the path the question shows: the folder until its preparation succeeds, then
    // the leftover copy.
    std::string failed = ProgramTempFolder();
    bool ok = platform::PreparePrivateFolder(ProgramTempFolder(), error);
    if (ok && platform::PathExists(tempFileName_)) {
      failed = tempFileName_;
      ok = NoOtherWriter(tempFileName_, error);
      if (ok) return FileDelete(tempFileName_);
    }
    if (ok) return true;
    if (!AskRetry(failed, error)) return false;
  }
}

bool TFile::OpenHandle(TFileMode mode, uint32_t flags) {
  for (;;) {
    platform::FileOpenOptions options;
    options.Access = mode == fmReadOnly       ? platform::FileAccess::Read
                     : mode == fmReadAndWrite ? platform::FileAccess::ReadWrite
                                              : platform::FileAccess::Write;
    // CreateNew only when the path is missing. Writing modes take an exclusive lock, so a second
    // writer cannot open the same copy.
    options.CreateNew = mode != fmReadOnly && !platform::PathExists(tempFileName_);
    options.ExclusiveLock = mode != fmReadOnly;
    options.SequentialScan = (flags & FILE_FLAG_SEQUENTIAL_SCAN) != 0;
    uint32_t error = 0;
    if (platform::OpenFile(tempFileName_, options, handle_, error)) return true;
    handle_ = platform::kInvalidHandle;
    // Error 0 is a failure without a code: there is nothing to ask about, so the open fails.
    if (error == 0 || !AskRetry(tempFileName_, error)) return false;
  }
}

void TFile::ReadPrefix() {
  // Spaces fill the slots that a file shorter than 4 bytes cannot supply, so memcmp compares
  // initialised bytes.
  char window[4] = {' ', ' ', ' ', ' '};
  BlockRead(window, static_cast<int32_t>(std::min<int64_t>(4, fileSize_)));
  Charset = DefaultCharset;
  // Starts at 1 to skip the empty fcAnsi entry. The first entry whose whole mark equals the
  // window's start is taken. Example: a 100-byte file starting with the 3-byte fcUTF8 mark gives
  // headerSize_ 3 and fileSize_ 97.
  for (int i = 1; i < kFileCharsetCount; ++i) {
    const std::string_view mark = kMarks[i];
    if (std::memcmp(window, mark.data(), mark.size()) == 0) {
      Charset = static_cast<TFileCharset>(i);
      headerSize_ = static_cast<int64_t>(mark.size());
      fileSize_ -= headerSize_;
      break;
    }
  }
  // With headerSize_ set, Seek(0) lands just past the mark.
  SeekBegin();
  if (!GuessUtf8 || mode_ != fmReadOnly) return;
  // The guess runs only for read-only opens without a mark.
  if (headerSize_ == 0 && ContentIsUtf8()) Charset = fcUTF8;
  if (IOReport().Tracing()) {
    IOReport().Trace("Reading " + tempFileName_ + " as " + CharsetDescription(*this));
  }
}

// Read once through, line by line (no line end lies inside a UTF-8 sequence), then back to the
// start.
bool TFile::ContentIsUtf8() {
  const TFileCharset charset = Charset;
  // fcAnsi makes ReadlnRaw take the plain byte path without per-buffer ASCII bookkeeping; the
  // caller's Charset is restored below.
  Charset = fcAnsi;
  bool beyondAscii = false;
  bool wellFormed = true;
  std::string line;
  // Stops at the first ill-formed line. A file of ASCII alone also gives false and keeps
  // DefaultCharset.
  while (wellFormed && ReadlnRaw(line)) {
    if (IsAscii(line)) continue;
    beyondAscii = true;
    wellFormed = IsWellFormedUtf8(line);
  }
  Charset = charset;
  // ReadlnRaw left FilePos at the end, and reading must start at the first line.
  SeekBegin();
  return wellFormed && beyondAscii;
}

void TFile::WritePrefix() {
  const std::string_view mark = kMarks[Charset];
  if (!mark.empty()) BlockWrite(mark.data(), static_cast<int32_t>(mark.size()));
}

bool TFile::Seek(int64_t position) {
  for (;;) {
    uint32_t error = 0;
    // Example: with headerSize_ 3, Seek(10) puts the system position at 13.
    if (platform::SeekFile(handle_, position + headerSize_, error)) {
      filePos_ = position;
      return true;
    }
    if (error == 0 || !AskRetry(tempFileName_, error)) return false;
  }
}

bool TFile::AskRetry(const std::string& name, uint32_t error) {
  lastError_ = error;
  // lastError_ is kept even when no question is asked, for LastError.
  return AskOnError && IOReport().AskRetry({error, name, TIOOperation::Access, {}});
}

bool TFile::BlockRead(void* buffer, int32_t count) {
  return Transfer(false, buffer, count);
}

bool TFile::BlockWrite(const void* buffer, int32_t count) {
  return Transfer(true, const_cast<void*>(buffer), count);
}

// One unbuffered read or write: a trace when complete, a warning when short (false for a read,
// true for a write), Retry or Ignore on failure.
bool TFile::Transfer(bool writing, void* buffer, int32_t count) {
  for (;;) {
    int64_t done = 0;
    uint32_t error = 0;
    const bool ok = writing ? platform::WriteFile(handle_, buffer, count, done, error)
                            : platform::ReadFile(handle_, buffer, count, done, error);
    // filePos_ moves by the bytes done even when the call fails.
    filePos_ += done;
    const std::string way = writing ? " to " : " from ";
    if (ok && done == count) {
      IOReport().Trace((writing ? "Writing " : "Reading ") + SizeToText(done, osPlain) + way +
                       tempFileName_);
      return true;
    }
    if (ok) {
      IOReport().Warning((writing ? "Writing only " : "Reading only ") + SizeToText(done, osPlain) +
                             "/" + SizeToText(count, osPlain) + way + tempFileName_,
                         {});
      // A short read fails, but a short write counts as success after the warning.
      return writing;
    }
    if (error != 0 && AskRetry(tempFileName_, error)) {
      // Back to the starting position, so the whole count is tried again.
      Seek(filePos_ - done);
      continue;
    }
    // On giving up, the system position is set to filePos_, which includes the partial bytes.
    Seek(filePos_);
    return false;
  }
}

bool TFile::Truncate() {
  for (;;) {
    uint32_t error = 0;
    if (platform::TruncateFile(handle_, error)) {
      // The file now ends at the current system position, which filePos_ tracks.
      fileSize_ = filePos_;
      return true;
    }
    if (error == 0 || !AskRetry(tempFileName_, error)) return false;
  }
}

bool TFile::Flush() {
  // Dirty buffer bytes must reach the handle before the sync.
  if (!FlushBuffer()) return false;
  for (;;) {
    uint32_t error = 0;
    if (platform::SyncFile(handle_, error)) return true;
    if (error == 0 || !AskRetry(tempFileName_, error)) return false;
  }
}

void TFile::ResetBuffer() {
  // Swapping with an empty vector frees the 64 KiB, which clear would keep. bufferStart_ INT64_MAX
  // with bufferEnd_ 0 is a range no position falls in, and dirtyFrom_ >= dirtyTo_ means nothing to
  // write back.
  std::vector<char>().swap(buffer_);
  bufferAscii_ = -1;
  bufferStart_ = INT64_MAX;
  bufferEnd_ = 0;
  bufferForWriting_ = false;
  dirtyFrom_ = INT64_MAX;
  dirtyTo_ = 0;
}

bool TFile::FlushBuffer() {
  if (dirtyFrom_ >= dirtyTo_) return true;
  const int64_t pos = filePos_;
  // Example: dirty [100, 150) in a buffer starting at 64 writes 50 bytes from buffer offset 36 at
  // position 100. filePos_ is restored afterwards because Seek and BlockWrite move it.
  bool ok = Seek(dirtyFrom_) && BlockWrite(buffer_.data() + (dirtyFrom_ - bufferStart_),
                                           static_cast<int32_t>(dirtyTo_ - dirtyFrom_));
  if (ok) {
    dirtyFrom_ = INT64_MAX;
    dirtyTo_ = 0;
  }
  filePos_ = pos;
  return ok;
}

// Loads the aligned 64 KiB block that holds FilePos; false when nothing could be read.
bool TFile::FillReadBuffer() {
  // Reused only when it is a read buffer holding FilePos; a write buffer is flushed and reloaded.
  if (!bufferForWriting_ && filePos_ >= bufferStart_ && filePos_ <= bufferEnd_) return true;
  const int64_t pos = filePos_;
  FlushBuffer();
  if (buffer_.empty()) buffer_.resize(kBufferSize);
  bufferForWriting_ = false;
  bufferAscii_ = -1;
  // Aligned down to a multiple of kBufferSize and cut at the file's last byte. Example: FilePos
  // 70000 in a 100000-byte file loads 65536..99999.
  bufferStart_ = pos - pos % kBufferSize;
  bufferEnd_ = std::min(bufferStart_ + kBufferSize - 1, fileSize_ - 1);
  bool ok = Seek(bufferStart_);
  if (ok) {
    int64_t wanted = bufferEnd_ - bufferStart_ + 1;
    ok = BlockRead(buffer_.data(), static_cast<int32_t>(wanted));
    // A file that shrank under us: only the bytes actually read are valid.
    if (!ok) bufferEnd_ = filePos_ - 1;
  }
  filePos_ = pos;
  // Nothing could be read at pos: the buffer range is emptied so the next call reloads.
  if (filePos_ > bufferEnd_) {
    bufferStart_ = INT64_MAX;
    bufferEnd_ = 0;
    return false;
  }
  return true;
}

bool TFile::MoveWriteBuffer() {
  // A buffer holding FilePos is written into even if a read loaded it; its read bytes stay around
  // the new ones.
  if (filePos_ >= bufferStart_ && filePos_ <= bufferEnd_) return true;
  if (!FlushBuffer()) return false;
  if (buffer_.empty()) buffer_.resize(kBufferSize);
  bufferForWriting_ = true;
  // A new write buffer starts unaligned at FilePos and is not read from the file, so only its
  // dirty bytes may be written back.
  bufferStart_ = filePos_;
  bufferEnd_ = filePos_ + kBufferSize - 1;
  return true;
}

bool TFile::ReadlnRaw(std::string& line) {
  line.clear();
  lineAscii_ = true;
  // False only when already at the end; a last line without a line end is still returned.
  if (Eof()) return false;
  if (Charset == fcUTF16LE || Charset == fcUTF16BE) return ReadlnUtf16(line, Charset == fcUTF16BE);
  // A block at a time: CR, LF and CR LF end a line, found with memchr.
  while (!Eof()) {
    if (!FillReadBuffer()) {
      // No byte could be loaded: reading ends and the line collected so far is returned.
      filePos_ = fileSize_;
      break;
    }
    // One past the last valid byte in the buffer.
    const int64_t limit = std::min(bufferEnd_, fileSize_ - 1) + 1;
    const char* from = buffer_.data() + (filePos_ - bufferStart_);
    const auto length = static_cast<size_t>(limit - filePos_);
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', length));
    // CR is searched only before the first LF, so the earlier of the two ends the line.
    const auto* cr = static_cast<const char*>(
        std::memchr(from, '\r', lf != nullptr ? static_cast<size_t>(lf - from) : length));
    const char* end = cr != nullptr ? cr : lf;
    const int64_t stop = end != nullptr ? filePos_ + (end - from) : limit;
    // Once one buffer of a UTF-8 line is not all ASCII, lineAscii_ stays false and Readln converts
    // that line.
    if (Charset == fcUTF8) lineAscii_ = lineAscii_ && BufferIsAscii(limit);
    line.append(from, static_cast<size_t>(stop - filePos_));
    filePos_ = stop;
    if (end != nullptr) {
      ++filePos_;
      // PeekByte loads the next buffer if needed, so a CR LF split across two buffers is still one
      // line end.
      if (*end == '\r' && PeekByte(filePos_) == '\n') ++filePos_;
      break;
    }
  }
  return true;
}

// Whether the valid bytes of the buffer are all ASCII, found once per buffer: the lines of such
// a buffer need no UTF-8 check.
bool TFile::BufferIsAscii(int64_t limit) {
  // Computed over [bufferStart_, limit) and cached until the next load or write sets it back to
  // -1.
  if (bufferAscii_ < 0) {
    const size_t n = static_cast<size_t>(limit - bufferStart_);
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, buffer_.data() + i, 8);
      bits |= word;
    }
    for (; i < n; ++i) bits |= static_cast<unsigned char>(buffer_[i]);
    // OR-ing all bytes keeps bit 7 set in any lane where some byte had it; one byte 0xC3 anywhere
    // makes the test fail. Tail bytes all go into the lowest lane, which the mask also tests.
    bufferAscii_ = (bits & 0x8080808080808080ULL) == 0 ? 1 : 0;
  }
  return bufferAscii_ == 1;
}

int TFile::PeekByte(int64_t position) {
  // filePos_ is saved and restored so a peek does not move the reading position, though it may
  // load another buffer.
  const int64_t pos = filePos_;
  filePos_ = position;
  const bool ok = position < fileSize_ && FillReadBuffer();
  filePos_ = pos;
  return ok ? static_cast<unsigned char>(buffer_[position - bufferStart_]) : -1;
}

// The code unit at position, or -1 when the file ends before it is whole.
int TFile::Utf16UnitAt(int64_t position, bool bigEndian) {
  const int first = PeekByte(position);
  const int second = first < 0 ? -1 : PeekByte(position + 1);
  if (second < 0) return -1;
  // Example: bytes 0x00 0x0A give 0x000A big-endian and 0x0A00 little-endian.
  return bigEndian ? (first << 8) | second : (second << 8) | first;
}

// In UTF-16 only whole code units 000D and 000A end a line, alone or as CR LF.
bool TFile::ReadlnUtf16(std::string& line, bool bigEndian) {
  while (!Eof()) {
    const int unit = Utf16UnitAt(filePos_, bigEndian);
    if (unit == '\n' || unit == '\r') {
      // Each unit is two bytes, so CR LF advances four.
      filePos_ += 2;
      if (unit == '\r' && Utf16UnitAt(filePos_, bigEndian) == '\n') filePos_ += 2;
      break;
    }
    // An odd last byte stays in the line, which then is no text.
    const int64_t width = unit < 0 ? 1 : 2;
    for (int64_t i = 0; i < width; ++i) {
      const int byte = PeekByte(filePos_);
      if (byte < 0) {
        filePos_ = fileSize_;
        return true;
      }
      line += static_cast<char>(byte);
      ++filePos_;
    }
  }
  return true;
}

bool TFile::Readln(std::string& line) {
  lineStatus_ = tsExact;
  if (!ReadlnRaw(line)) return false;
  // Code-page lines and UTF-8 lines from ASCII-only buffers need no conversion; rawLine_ is only
  // set when a conversion runs.
  if (Charset == fcAnsi || (Charset == fcUTF8 && lineAscii_)) return true;
  rawLine_ = line;
  if (Charset == fcUTF8) {
    lineStatus_ = Utf8ToAnsiInPlace(line);
  } else if (Charset == fcUTF16LE || Charset == fcUTF16BE) {
    lineStatus_ = Utf16ToAnsiInPlace(line, Charset == fcUTF16BE);
  } else {
    // Any other charset gives an empty line with tsUnsupported and one warning per line.
    lineStatus_ = tsUnsupported;
    line.clear();
    IOReport().Warning("Unsupported charset in file %1", {fileName_});
  }
  return true;
}

bool TFile::WriteBytes(const void* buffer, int32_t count) {
  const auto* p = static_cast<const char*>(buffer);
  while (count > 0) {
    if (!MoveWriteBuffer()) return false;
    // Example: a buffer spanning 1000..66535 with FilePos 66530 and 10 bytes takes 6 here; the
    // next turn flushes and starts a buffer at 66536.
    const int64_t room = bufferEnd_ - filePos_ + 1;
    const int64_t n = std::min<int64_t>(room, count);
    std::memcpy(buffer_.data() + (filePos_ - bufferStart_), p, static_cast<size_t>(n));
    dirtyFrom_ = std::min(dirtyFrom_, filePos_);
    // The written bytes may lie outside ASCII, so the cached check is dropped.
    bufferAscii_ = -1;
    filePos_ += n;
    dirtyTo_ = std::max(dirtyTo_, filePos_);
    // Writing past the end grows fileSize_, so Eof and FillReadBuffer see the new bytes.
    fileSize_ = std::max(fileSize_, filePos_);
    p += n;
    count -= static_cast<int32_t>(n);
  }
  return true;
}

bool TFile::WriteRaw(const std::string& text) {
  return WriteBytes(text.data(), static_cast<int32_t>(text.size()));
}

bool TFile::Write(const std::string& text) {
  if (text.empty()) return true;
  // Only the code page, UTF-8 and UTF-16 LE are written; any other Charset warns and writes
  // nothing.
  switch (Charset) {
    case fcAnsi:
      return WriteRaw(text);
    case fcUTF8:
      return WriteRaw(AnsiToUtf8(text));
    case fcUTF16LE: {
      const std::u16string units = AnsiToUtf16(text);
      std::string bytes;
      bytes.reserve(units.size() * 2);
      for (char16_t u : units) {
        // Low byte first, as UTF-16 LE stores each unit.
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
      }
      return WriteRaw(bytes);
    }
    default:
      IOReport().Warning("Unsupported charset in file %1", {fileName_});
      return false;
  }
}

bool TFile::Close(bool changeFileDate, bool discard) {
  if (!Opened()) {
    IOReport().Warning("Cannot again close file %1.", {tempFileName_});
    return false;
  }
  IOReport().Trace("Closing " + tempFileName_);
  // Bytes that could not be written leave an incomplete copy: it must not replace the file.
  const bool flushed = FlushBuffer();
  ResetBuffer();
  // Set while the handle is still open, because the time is set through it.
  if (changeFileDate && mode_ != fmReadOnly) StampWriteTime();
  if (!CloseHandle()) return false;
  // A protected write that is discarded or not flushed keeps its temporary copy. Unprotected,
  // targetName_ is the file that was opened, so DeleteAfterClose removes it.
  if (Protection && IsWriteMode(mode_)) {
    // A write that did not reach the real file is no success, whatever was written before.
    if (!discard && flushed) return Commit();
  } else if (DeleteAfterClose) {
    FileDelete(targetName_);
  }
  return flushed;
}

void TFile::StampWriteTime() {
  platform::FileTimes times;
  uint32_t error = 0;
  // Only the last-write time changes; a failure here is ignored.
  if (platform::GetHandleTimes(handle_, times, error)) {
    times.LastWrite = platform::FileTimeNow();
    platform::SetHandleTimes(handle_, times, error);
  }
}

// The descriptor is released even when closing fails, so there is nothing to retry: the
// failure is reported without the question, and a protected write is not committed.
bool TFile::CloseHandle() {
  uint32_t error = 0;
  const bool ok = platform::CloseFile(handle_, error);
  handle_ = platform::kInvalidHandle;
  if (ok || error == 0) return true;
  IOReport().Failed({error, tempFileName_, TIOOperation::Access, {}});
  return false;
}

// The temporary copy replaces the real file. When that copy fails the temporary copy is kept,
// so the new content is not lost; the next Open of the same name removes it.
bool TFile::Commit() {
  // Without the target's folder, the temporary copy is deleted and its content dropped.
  if (!platform::FolderExists(ExtractPath(targetName_))) {
    IOReport().Failed({platform::ErrorPathNotFound(), fileName_, TIOOperation::Access, {}});
    FileDelete(tempFileName_);
    return false;
  }
  // With DeleteAfterClose nothing is copied, and the copy is deleted as after a successful copy.
  if (!DeleteAfterClose && !FileCopy(tempFileName_, targetName_, false)) return false;
  FileDelete(tempFileName_);
  return true;
}
