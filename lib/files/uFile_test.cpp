/*
 * Exercises TFile against real files in a temporary folder. Open reads a byte-order mark and sets
 * Charset, HeaderSize and FileSize. Readln and ReadlnRaw split lines on CR, LF and CR LF,
 * including across buffer blocks. Rewrites go to a "~name" copy in ProgramTempFolder and reach the
 * named file only at Close. Faults are printed on stdout, and Open asks Retry or Ignore on stdin.
 * The tests capture stdout and feed stdin through the TestSupport helpers, and they read a file
 * back only after its TFile is closed.
 */
#include "files/uFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "files/uFiles.h"

namespace {

using testsupport::CountOf;
using testsupport::ReadBytes;
using testsupport::ScopedStdin;
using testsupport::ScopedTempDir;
using testsupport::WriteBytes;

// Every line of a file as Readln gives them.
std::vector<std::string> ReadLines(TFile& file) {
  // Readln returns false once no line is left, so the loop ends there. A file that ends in a line
  // end gives no trailing empty line: "a\r\n" yields only "a".
  std::vector<std::string> lines;
  std::string line;
  while (file.Readln(line)) lines.push_back(line);
  return lines;
}

// The loop starts at 1, so the first charset is skipped. Every other charset's mark is written
// ahead of the three bytes "xyz" and must be recognised by Open.
TEST(TFileMarks, DetectsEveryMark) {
  ScopedTempDir dir;
  const std::string name = dir.Path("f.txt");
  for (int i = 1; i < kFileCharsetCount; ++i) {
    const auto charset = static_cast<TFileCharset>(i);
    const std::string mark(CharsetMark(charset));
    WriteBytes(name, mark + "xyz");
    TFile file;
    ASSERT_TRUE(file.Open(name, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN));
    // FF FE 00 00 begins like FF FE and FB EE 28 FF like FB EE 28: the first mark in table
    // order wins.
    const TFileCharset expected = charset == fcUTF32LE   ? fcUTF16LE
                                  : charset == fcBOCU1FF ? fcBOCU1
                                                         : charset;
    // Where two marks share a beginning, the test expects the shorter one that comes first in
    // table order. The leftover bytes of the longer mark then count as content.
    EXPECT_EQ(file.Charset, expected) << i;
    EXPECT_EQ(file.HeaderSize(), static_cast<int64_t>(CharsetMark(expected).size())) << i;
    // FileSize counts only the bytes after the mark. For a three-byte mark plus "xyz" it is 6 - 3
    // = 3.
    EXPECT_EQ(file.FileSize(), static_cast<int64_t>(mark.size() + 3 - file.HeaderSize()));
    file.Close(true, false);
  }
}

TEST(TFileMarks, ShortFilesAndDefaults) {
  ScopedTempDir dir;
  const std::string name = dir.Path("f.txt");
  struct Case {
    std::string bytes;
    TFileCharset charset;
    int64_t size;
  };
  // Each case is the file's bytes, the charset Open should detect and the FileSize it should give.
  // A bare two-byte mark gives a UTF-16LE file with no content. Two bytes of a three-byte mark are
  // no mark, so that file stays fcAnsi with both bytes counted. A file of size zero gives no line
  // at all.
  const Case cases[] = {
      {"\xFF\xFE", fcUTF16LE, 0}, {"A", fcAnsi, 1}, {"", fcAnsi, 0}, {"\xEF\xBB", fcAnsi, 2}};
  for (const Case& c : cases) {
    WriteBytes(name, c.bytes);
    TFile file;
    ASSERT_TRUE(file.Open(name, fmReadOnly, 0));
    EXPECT_EQ(file.Charset, c.charset);
    EXPECT_EQ(file.FileSize(), c.size);
    std::string line;
    if (c.size == 0) {
      EXPECT_FALSE(file.Readln(line));
    }
    file.Close(true, false);
  }
  WriteBytes(name,
             "\xEF\xBB\xBF"
             "A");
  TFile noPrefix;
  // With NoPrefix the mark bytes are read as content, so FileSize is 3 + 1 = 4.
  ASSERT_TRUE(noPrefix.Open(name, fmReadOnly, NoPrefix));
  EXPECT_EQ(noPrefix.Charset, fcUTF8);  // unchanged: no detection
  EXPECT_EQ(noPrefix.FileSize(), 4);
  noPrefix.Close(true, false);
}

TEST(TFileReading, LinesAndLineEnds) {
  // The UTF-8 code page is in force for every case, so converted UTF-8 lines come back as the same
  // bytes.
  const testsupport::ScopedCodePage utf8("UTF-8");
  ScopedTempDir dir;
  const std::string name = dir.Path("f.txt");
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Seventy thousand bytes exceed one 64 KiB block, so this line has to be gathered over a buffer
  // refill.
  const std::string big(70000, 'x');
  // A CR directly followed by LF is one line end, while LF followed by CR is two, so "a\n\rb" has
  // an empty line between. In the last case Readln gives the line that is not valid UTF-8 as an
  // empty string and goes on with the next line.
  const Case cases[] = {
      {"\xEF\xBB\xBF\x41\r\n\x42", {"A", "B"}},
      // CR, LF and CR LF each end a line (old Mac files end their lines with CR alone).
      {"A\rB\n", {"A", "B"}},
      {"a\r\rb\rc\r\nd\r", {"a", "", "b", "c", "d"}},
      {"\r\r\n\r", {"", "", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {big + "\r" + std::string(300, 'y'), {big, std::string(300, 'y')}},
      // The CR ends the first 64 KiB block, its LF begins the next.
      {std::string(65535, 'x') + "\r\nz", {std::string(65535, 'x'), "z"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\n", {"a"}},
      {"\n", {""}},
      {big + "\n" + std::string(300, 'y'), {big, std::string(300, 'y')}},
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9\nbad\xE9line\nok",
       {"caf\xC3\xA9", "", "ok"}},
  };
  for (const Case& c : cases) {
    WriteBytes(name, c.bytes);
    TFile file;
    ASSERT_TRUE(file.Open(name, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN));
    EXPECT_EQ(ReadLines(file), c.lines) << c.bytes.substr(0, 20);
    // Eof holds after the last line even when the file ends without a line end.
    EXPECT_TRUE(file.Eof());
    file.Close(true, false);
  }
}

TEST(TFileReading, LinesAcrossBufferBoundaries) {
  ScopedTempDir dir;
  const std::string name = dir.Path("f.txt");
  std::string content;
  std::vector<std::string> expected;
  // The i % 13 padding and the CR LF on every third line vary the line lengths, so line ends fall
  // at many different offsets within the buffer blocks.
  for (int i = 0; i < 20000; ++i) {
    expected.push_back("line " + std::to_string(i) + std::string(static_cast<size_t>(i % 13), 'z'));
    content += expected.back() + (i % 3 == 0 ? "\r\n" : "\n");
  }
  WriteBytes(name, content);
  TFile file;
  ASSERT_TRUE(file.Open(name, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN));
  EXPECT_EQ(ReadLines(file), expected);
  file.Close(true, false);
}

TEST(TFileReading, PositionsBeyondFourGiB) {
  ScopedTempDir dir;
  const std::string name = dir.Path("sparse.bin");
  // The size is 5 GiB + 7. A 32-bit offset would wrap it to 1 GiB + 7, so FileSize and Seek must
  // carry 64-bit positions. Seeking past the end before writing leaves a gap that the file system
  // may keep sparse.
  const int64_t size = (int64_t{5} << 30) + 7;
  {
    std::ofstream out(name, std::ios::binary);
    out.seekp(size - 7);
    out << "a\ntail\n";
  }
  TFile file;
  ASSERT_TRUE(file.Open(name, fmReadOnly, NoPrefix));
  EXPECT_EQ(file.FileSize(), size);
  ASSERT_TRUE(file.Seek(size - 7));
  std::string line;
  ASSERT_TRUE(file.Readln(line));
  EXPECT_EQ(line, "a");
  ASSERT_TRUE(file.Readln(line));
  EXPECT_EQ(line, "tail");
  EXPECT_TRUE(file.Eof());
  file.Close(true, false);
}

TEST(TFileReading, Utf16LineEndsAreWholeUnits) {
  ScopedTempDir dir;
  const std::string name = dir.Path("f.txt");
  // "A", CR LF units, then a unit 0A 01 that is a character, then an LF unit.
  WriteBytes(name, std::string("\xFF\xFE"
                               "A\0\r\0\n\0\n\x01\n\0",
                               12));
  TFile file;
  ASSERT_TRUE(file.Open(name, fmReadOnly, 0));
  ASSERT_EQ(file.Charset, fcUTF16LE);
  std::string line;
  // ReadlnRaw gives a line's bytes without conversion. The CR LF units end the first line as a
  // single line end, so no empty line follows it.
  ASSERT_TRUE(file.ReadlnRaw(line));
  EXPECT_EQ(line, std::string("A\0", 2));
  ASSERT_TRUE(file.ReadlnRaw(line));
  // Line ends are matched on whole two-byte units. The unit 0A 01 contains the LF byte but is not
  // an LF unit, so it stays in the line.
  EXPECT_EQ(line, "\n\x01");
  EXPECT_FALSE(file.ReadlnRaw(line));
  file.Close(true, false);
}

// UTF-32BE is recognised by Open but cannot be read as text. Each of the three lines comes back
// empty and prints its own warning, three in all.
TEST(TFileReading, UnsupportedCharsetWarnsPerLine) {
  ScopedTempDir dir;
  const std::string name = dir.Path("f.txt");
  WriteBytes(name, std::string("\x00\x00\xFE\xFF"
                               "a\nb\nc",
                               9));
  TFile file;
  ASSERT_TRUE(file.Open(name, fmReadOnly, 0));
  EXPECT_EQ(file.Charset, fcUTF32BE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadLines(file), (std::vector<std::string>{"", "", ""}));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(CountOf(out, "Warning: Unsupported charset in file '" + name + "'\n"), 3);
  file.Close(true, false);
}

TEST(TFileWriting, ProtectedRewriteCommitsAtClose) {
  const testsupport::ScopedCodePage utf8("UTF-8");
  ScopedTempDir dir;
  const std::string name = dir.Path("out.txt");
  WriteBytes(name, "old");
  TFile file;
  ASSERT_TRUE(file.Open(name, fmRewrite, FILE_FLAG_SEQUENTIAL_SCAN));
  // A protected rewrite writes to "~" plus the file name inside ProgramTempFolder.
  EXPECT_EQ(file.TempFileName(), ProgramTempFolder() + "~out.txt");
  EXPECT_TRUE(file.Write("\xC3\xA9"));  // é in the UTF-8 code page
  EXPECT_EQ(ReadBytes(name), "old");    // the real file is untouched until Close
  EXPECT_TRUE(file.Close(true, false));
  // The committed file begins with the UTF-8 mark, followed by the written text.
  EXPECT_EQ(ReadBytes(name), "\xEF\xBB\xBF\xC3\xA9");
  EXPECT_FALSE(FileExists(ProgramTempFolder() + "~out.txt"));
}

TEST(TFileWriting, DiscardedRewriteLeavesFileAsItWas) {
  ScopedTempDir dir;
  const std::string name = dir.Path("keep.txt");
  const std::string original("\x00\x01 original \xFF\r\n", 15);
  WriteBytes(name, original);
  {
    TFile file;
    ASSERT_TRUE(file.Open(name, fmRewrite, 0));
    // The 200000 bytes exceed one 64 KiB block, so part of them is flushed to the copy before
    // Close. They still must not reach the named file.
    file.Write(std::string(200000, 'n'));
    // With the second argument true, Close drops the rewrite and still reports success.
    EXPECT_TRUE(file.Close(true, true));
  }
  EXPECT_EQ(ReadBytes(name), original);
  {
    // Destroyed while open (an interrupted write): the file stays as it was too.
    TFile file;
    ASSERT_TRUE(file.Open(name, fmRewrite, 0));
    file.Write(std::string(100, 'n'));
    // Capture starts just before the block ends, so the destructor's forced-close warning is
    // caught.
    testing::internal::CaptureStdout();
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Forcing close of file"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(name), original);
}

TEST(TFileWriting, FailedCommits) {
  ScopedTempDir dir;
  // The target folder does not exist: reported with the file's name, the copy is removed.
  TFile lost;
  ASSERT_TRUE(lost.Open(dir.Path("none/x.txt"), fmRewrite, 0));
  lost.Write("x");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(lost.Close(true, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "I/O Error: " + testsupport::CodeText(2, 3) + ": " + dir.Path("none/x.txt") + "\n");
  EXPECT_FALSE(FileExists(ProgramTempFolder() + "~x.txt"));

  // A folder in the place of the file: the copy fails and the temporary copy keeps the new
  // content until the next Open of that name.
  std::filesystem::create_directory(dir.Path("target.txt"));
  TFile file;
  ASSERT_TRUE(file.Open(dir.Path("target.txt"), fmRewrite, 0));
  file.Write("new content");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(file.Close(true, false));
  const std::string out = testing::internal::GetCapturedStdout();
  // The failed copy prints exactly one error. Its text names the temporary copy as the source of
  // the copy.
  EXPECT_EQ(CountOf(out, "Error: "), 1) << out;
  EXPECT_NE(out.find("During copying file \n" + ProgramTempFolder() + "~target.txt\nto\n"),
            std::string::npos);
  EXPECT_EQ(ReadBytes(ProgramTempFolder() + "~target.txt"), "\xEF\xBB\xBFnew content");
  std::filesystem::remove(dir.Path("target.txt"));
  // A new rewrite of the same name starts a fresh copy holding only the mark, which replaces the
  // content left behind.
  ASSERT_TRUE(file.Open(dir.Path("target.txt"), fmRewrite, 0));
  EXPECT_EQ(ReadBytes(ProgramTempFolder() + "~target.txt"), "\xEF\xBB\xBF");
  file.Close(true, true);

  // The same through the whole-file write: no success is reported.
  std::filesystem::create_directory(dir.Path("settings.ini"));
  testing::internal::CaptureStdout();
  // WriteStringToFile returns false for the failed commit, and the folder in the file's place is
  // left as it was.
  EXPECT_FALSE(WriteStringToFile(dir.Path("settings.ini"), "[a]\r\nb=1\r\n", false, fcUTF8));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("settings.ini")));
}

TEST(TFileWriting, ReadAndWriteAndCharsets) {
  const testsupport::ScopedCodePage utf8("UTF-8");
  ScopedTempDir dir;
  const std::string name = dir.Path("rw.txt");
  WriteBytes(name, "0123456789");
  TFile file;
  ASSERT_TRUE(file.Open(name, fmReadAndWrite, 0));
  // fmReadAndWrite writes in place: after Seek(3) the two bytes replace bytes 3 and 4 only.
  ASSERT_TRUE(file.Seek(3));
  EXPECT_TRUE(file.WriteRaw("ab"));
  EXPECT_TRUE(file.Close(false, false));
  EXPECT_EQ(ReadBytes(name), "012ab56789");  // bytes around the write stay

  TFile utf16;
  // Setting Charset before Open decides the encoding of the rewrite: the FF FE mark, then two
  // bytes for each character, low byte first.
  utf16.Charset = fcUTF16LE;
  ASSERT_TRUE(utf16.Open(name, fmRewrite, 0));
  EXPECT_TRUE(utf16.Write("A\xC3\xA9"));
  EXPECT_TRUE(utf16.Close(true, false));
  EXPECT_EQ(ReadBytes(name), std::string("\xFF\xFE"
                                         "A\0\xE9\0",
                                         6));

  TFile noMark;
  // NoPrefix also means no mark is written, so the rewritten file is the single byte "x".
  ASSERT_TRUE(noMark.Open(name, fmRewrite, NoPrefix));
  EXPECT_TRUE(noMark.Write("x"));
  EXPECT_TRUE(noMark.Close(true, false));
  EXPECT_EQ(ReadBytes(name), "x");

  TFile other;
  other.Charset = fcUTF32LE;
  // Open accepts UTF-32LE for appending, but Write then fails and prints an unsupported-charset
  // warning.
  ASSERT_TRUE(other.Open(name, fmAppend, NoPrefix));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(other.Write("y"));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unsupported charset"), std::string::npos);
  other.Close(true, false);
}

TEST(TFileWriting, LargeBufferedWrite) {
  ScopedTempDir dir;
  const std::string name = dir.Path("big.txt");
  std::string data;
  for (int i = 0; i < 300000; ++i) data += static_cast<char>('a' + i % 26);
  TFile file;
  // fcAnsi writes no mark and no conversion, so the file must equal the 300000 bytes exactly after
  // several buffer flushes.
  file.Charset = fcAnsi;
  ASSERT_TRUE(file.Open(name, fmRewrite, 0));
  for (size_t i = 0; i < data.size(); i += 1000) EXPECT_TRUE(file.WriteRaw(data.substr(i, 1000)));
  EXPECT_TRUE(file.Close(true, false));
  EXPECT_EQ(ReadBytes(name), data);
}

TEST(TFileStates, CloseTwiceAndForcedClose) {
  ScopedTempDir dir;
  const std::string a = dir.Path("a.txt"), b = dir.Path("b.txt");
  WriteBytes(a, "a");
  WriteBytes(b, "b");
  TFile file;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(file.Open(a, fmReadOnly, 0));
  // A second Open on a TFile that is still open prints a forcing-close warning and succeeds.
  ASSERT_TRUE(file.Open(b, fmReadOnly, 0));
  EXPECT_TRUE(file.Close(true, false));
  // Only the first Close succeeds. The second returns false with a warning.
  EXPECT_FALSE(file.Close(true, false));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Warning: Forcing close file '" + b + "'."), std::string::npos);
  EXPECT_NE(out.find("Warning: Cannot again close file '" + b + "'."), std::string::npos);
}

TEST(TFileFaults, MissingFileAndFolderAskAndIgnore) {
  ScopedTempDir dir;
  // Both a missing file and the name dir.Path("") must fail.
  for (const std::string& name : {dir.Path("missing.txt"), dir.Path("")}) {
    // The answer "I" ignores the single error, so Open returns false and the TFile stays closed.
    ScopedStdin answers("I\n");
    testing::internal::CaptureStdout();
    TFile file;
    EXPECT_FALSE(file.Open(name, fmReadOnly, 0));
    EXPECT_FALSE(file.Opened());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, "I/O Error: "), 1) << out;
    EXPECT_EQ(CountOf(out, "Press [R]etry or [I]gnore."), 1);
  }
}

TEST(TFileFaults, RetryRepeatsTheOpen) {
  ScopedTempDir dir;
  const std::string name = dir.Path("later.txt");
  // Each "r" repeats the open and the final "i" gives up, so three prompts appear.
  ScopedStdin answers("r\nr\ni\n");
  testing::internal::CaptureStdout();
  TFile file;
  EXPECT_FALSE(file.Open(name, fmReadOnly, 0));
  EXPECT_EQ(CountOf(testing::internal::GetCapturedStdout(), "Press [R]etry"), 3);
}

TEST(TFileFaults, SecondWriterIsASharingViolation) {
  ScopedTempDir dir;
  const std::string name = dir.Path("shared.log");
  TFile first;
  // Without Protection the appender writes the file itself, with no temporary copy.
  first.Protection = false;
  ASSERT_TRUE(first.Open(name, fmAppend, 0));
  TFile reader;
  EXPECT_TRUE(reader.Open(name, fmReadOnly, 0));  // readers take no lock
  reader.Close(true, false);
  {
    ScopedStdin answers("I\n");
    testing::internal::CaptureStdout();
    TFile second;
    // A second appender of the same name is refused while the first is open, and the answer "I"
    // gives up.
    EXPECT_FALSE(second.Open(name, fmAppend, 0));
    // The lock is taken already (EWOULDBLOCK), or the share mode refuses (a sharing violation).
    EXPECT_NE(testing::internal::GetCapturedStdout().find(testsupport::CodeText(11, 32)),
              std::string::npos);
  }
  {
    // A protected writer of the same name waits for the first one's temporary copy.
    TFile writer;
    ASSERT_TRUE(writer.Open(name, fmRewrite, 0));
    // With an empty line as the answer, the second protected rewrite reports one I/O error and
    // Open returns false.
    ScopedStdin answers("\n");
    testing::internal::CaptureStdout();
    TFile second;
    EXPECT_FALSE(second.Open(name, fmRewrite, 0));
    EXPECT_EQ(CountOf(testing::internal::GetCapturedStdout(), "I/O Error: "), 1);
    writer.Close(true, true);
  }
  first.Close(true, false);
}

TEST(TFileFaults, UnreadableFile) {
  ScopedTempDir dir;
  const std::string name = dir.Path("secret.txt");
  WriteBytes(name, "secret");
  if (testsupport::OnWindows()) {
    GTEST_SKIP() << "Windows has no permission bits that forbid reading (the file system library "
                    "sets only the read-only attribute), and Wine does not enforce access lists";
  }
  // With every permission bit removed, opening for reading fails with the system's permission
  // error unless the user can read any file.
  std::filesystem::permissions(name, std::filesystem::perms::none);
  if (std::ifstream(name).good()) GTEST_SKIP() << "the user can read any file (root)";
  ScopedStdin answers("I\n");
  testing::internal::CaptureStdout();
  TFile file;
  EXPECT_FALSE(file.Open(name, fmReadOnly, 0));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Permission denied"), std::string::npos);
}

TEST(TFileFaults, FullDiskKeepsTheOldFile) {
  // /dev/full fails every write with "No space left on device".
  if (testsupport::OnWindows()) {
    GTEST_SKIP() << "Windows has no device that is always full like /dev/full, and Wine cannot "
                    "make a full volume for a test";
  }
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ScopedStdin answers("I\nI\nI\n");
  testing::internal::CaptureStdout();
  TFile file;
  file.Protection = false;
  // Without Protection, Open writes straight to the device, so every real write reaches it and
  // fails.
  ASSERT_TRUE(file.Open("/dev/full", fmAppend, NoPrefix));
  EXPECT_TRUE(file.WriteRaw("data"));  // buffered
  // Flush writes out the buffered bytes and fails. BlockWrite fails too, and each failure is
  // answered by one "I".
  EXPECT_FALSE(file.Flush());
  EXPECT_FALSE(file.BlockWrite("x", 1));
  file.Close(false, false);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GE(CountOf(out, "No space left on device"), 2);
}

}  // namespace
