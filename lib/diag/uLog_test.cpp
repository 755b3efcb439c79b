/*
 * Checks the log file end to end through TLog and the main-log functions. Each test writes through
 * a log in a ScopedTempDir, reads the bytes back and compares them, mostly through Records, which
 * strips the time stamps. Tests that use MainLog save the pointer, install their own log, end it
 * with CloseMainLog and put the saved pointer back, so the program's own log is left as it was.
 * Tests of failed opens answer the Retry/Ignore question through ScopedStdin and count its prompts
 * in captured standard output.
 */
#include "diag/uLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "diag/uMsg.h"
#include "files/uCharset.h"
#include "files/uFile.h"
#include "files/uFiles.h"
#include "text/uOutputFormat.h"

namespace {

using testsupport::CountOf;
using testsupport::ReadBytes;
using testsupport::ScopedStdin;
using testsupport::ScopedTempDir;
using testsupport::WriteBytes;

// The whole first line of a newly created log as read back from disk, including the bytes before
// the header text; AppendsWithoutHeaderAndBuffers checks that those bytes appear only once in a
// reopened file.
constexpr std::string_view kHeader = "\xEF\xBB\xBF;Local Date Time\tType\tMessage\r\n";

// The log's lines without their time stamps ("I\tStarted").
std::vector<std::string> Records(const std::string& content) {
  std::vector<std::string> records;
  // Starts at the first line break, so the header line is never a record; a line counts only if it
  // has its own closing line break, so a last line without one is left out.
  size_t pos = content.find("\r\n");
  while (pos != std::string::npos) {
    const size_t next = content.find("\r\n", pos + 2);
    if (next == std::string::npos) break;
    const std::string line = content.substr(pos + 2, next - pos - 2);
    // A stamp such as 2024-03-05 14:07:09.042 is 23 characters and a tab follows, so substr(24)
    // leaves "I\tStarted"; a line of 24 characters or fewer is kept whole.
    records.push_back(line.size() > 24 ? line.substr(24) : line);
    pos = next;
  }
  return records;
}

TEST(Log, NewFileFormat) {
  ScopedTempDir dir;
  const std::string name = dir.Path("q.log");
  {
    TLog log(name, mlInformation, true);
    // The tab, the line break and the backslash come back as \t, \n and \\, so the record stays on
    // one line.
    log.Add("tab\there\nnext \\ end", mlWarning);
    // Debug is below the log's Information level, so this line never reaches the file.
    log.Add("dropped", mlDebug);
    // The 42 milliseconds show as .042 in the stamp searched for below.
    log.AddTimed(platform::EncodeDateTime({2024, 3, 5, 14, 7, 9, 42}), "timed", mlError);
  }
  const std::string content = ReadBytes(name);
  ASSERT_EQ(content.substr(0, kHeader.size()), kHeader);
  // 2024-03-05 14:07:09.042 then a tab: 23 characters of time stamp.
  EXPECT_EQ(content.substr(kHeader.size() + 23, 10), "\tI\tStarted");
  EXPECT_NE(content.find("2024-03-05 14:07:09.042\tE\ttimed\r\n"), std::string::npos);
  EXPECT_EQ(Records(content),
            (std::vector<std::string>{"I\tStarted", "W\ttab\\there\\nnext \\\\ end", "E\ttimed",
                                      "I\tFinished"}));
}

TEST(Log, AnsiTextIsWrittenAsUtf8) {
  ScopedTempDir dir;
  const std::string name = dir.Path("q.log");
  const std::string saved = AnsiCodePage();
  // The log converts the byte through this code page, so the file holds the two-byte UTF-8 form
  // checked below.
  SetAnsiCodePage("WINDOWS-1250");
  {
    TLog log(name, mlInformation, true);
    log.Add("\xE9", mlInformation);
  }
  // Restored before the check, so a failing expectation still leaves the code page as it was for
  // later tests.
  SetAnsiCodePage(saved);
  EXPECT_NE(ReadBytes(name).find("\tI\t\xC3\xA9\r\n"), std::string::npos);
}

TEST(Log, AppendsWithoutHeaderAndBuffers) {
  ScopedTempDir dir;
  const std::string name = dir.Path("q.log");
  { TLog log(name, mlInformation, true); }
  {
    // Not immediate: lines collect in memory until Flush or the destructor. Warning level also
    // keeps this log's own Started out of the file.
    TLog log(name, mlWarning, false);
    log.Add("kept", mlError);
    EXPECT_EQ(CountOf(ReadBytes(name), "kept"), 0);  // collected until Flush
    EXPECT_TRUE(log.Flush());
    EXPECT_EQ(CountOf(ReadBytes(name), "kept"), 1);
  }
  const std::string content = ReadBytes(name);
  // The second log opens a file that is not empty, so it writes no second header.
  EXPECT_EQ(CountOf(content, ";Local Date Time"), 1);
  EXPECT_EQ(CountOf(content, "\xEF\xBB\xBF"), 1);
  EXPECT_EQ(CountOf(content, "Started"), 1);  // the second log starts at Warning
}

TEST(Log, Rotation) {
  ScopedTempDir dir;
  const std::string name = dir.Path("big.log");
  // Rotate names the moved file after its modification date, which is today for a file written
  // during the test.
  const std::string dated = dir.Path("big_" + DateToText(platform::NowLocal(), osPlain) + ".log");
  WriteBytes(name, std::string(TLog::kRotateSize, 'a'));
  { TLog log(name, mlInformation, true); }
  // Rotation needs a size above kRotateSize, not equal to it.
  EXPECT_FALSE(FileExists(dated));  // exactly 4 MiB is not rotated
  // The first log appended its Started and Finished lines, which pushes the file above the limit
  // for the next open.
  EXPECT_GT(FileSizeByName(name), TLog::kRotateSize);
  { TLog log(name, mlInformation, true); }
  // The second open moves the big file aside, and the new file starts with the header.
  ASSERT_TRUE(FileExists(dated));
  EXPECT_EQ(ReadBytes(name).substr(0, kHeader.size()), kHeader);
  // The dated name exists: the big file stays and grows on.
  WriteBytes(name, std::string(TLog::kRotateSize + 1, 'b'));
  { TLog log(name, mlInformation, true); }
  // Rotate skips the rename when the dated name already exists and reopens the same file, so the
  // new lines are appended to the big file and the dated file keeps its old content.
  EXPECT_GT(FileSizeByName(name), TLog::kRotateSize + 1);
  EXPECT_EQ(ReadBytes(dated)[0], 'a');
}

TEST(Log, LockedFileGoesOnWithNextName) {
  ScopedTempDir dir;
  const std::string name = dir.Path("X.log");
  // Holder keeps X.log open, so the log's first open of that name fails.
  TFile holder;
  ASSERT_TRUE(holder.Open(name, fmAppend, 0));
  // The single question is answered Ignore, and the log goes on to X1.log.
  ScopedStdin answers("I\n");
  testing::internal::CaptureStdout();
  {
    TLog log(name, mlInformation, true);
    EXPECT_EQ(log.FileName(), dir.Path("X1.log"));
    EXPECT_TRUE(log.Opened());
  }
  EXPECT_EQ(CountOf(testing::internal::GetCapturedStdout(), "Press [R]etry"), 1);
  holder.Close(true, false);
  EXPECT_EQ(Records(ReadBytes(dir.Path("X1.log"))),
            (std::vector<std::string>{"I\tStarted", "I\tFinished"}));
}

TEST(Log, NineFailedNamesLeaveTheLogClosed) {
  ScopedTempDir dir;
  std::string name = dir.Path("X.log");
  // Folders in the place of every name the log tries.
  for (int n = 1; n <= 9; ++n) {
    std::filesystem::create_directory(name);
    name = DelFileExt(name) + std::to_string(n) + ".log";
  }
  // An empty answer is not Retry, so each failed open is ignored after one prompt, nine prompts in
  // all.
  ScopedStdin answers(std::string(20, '\n'));
  testing::internal::CaptureStdout();
  TLog log(dir.Path("X.log"), mlInformation, true);
  // WriteLine returns at once when the file is not open, so this writes nothing and asks nothing.
  log.Add("lost", mlError);
  EXPECT_FALSE(log.Opened());
  // After the ninth failure the name is extended once more, so the log ends up holding a name it
  // never tried.
  EXPECT_EQ(log.FileName(), dir.Path("X123456789.log"));
  EXPECT_EQ(CountOf(testing::internal::GetCapturedStdout(), "Press [R]etry"), 9);
}

TEST(Log, LevelNames) {
  struct Case {
    std::string value;
    TMessageLevel level;
  };
  // Case makes no difference, and a leading 0 means None whatever follows it. Any value that
  // matches no name, including a single letter or digit, falls back to Information.
  const Case cases[] = {
      {"", mlInformation},    {"Debug", mlDebug},
      {"debug", mlDebug},     {"DEBUG", mlDebug},
      {"None", mlNone},       {"0", mlNone},
      {"0abc", mlNone},       {"Fatal Error", mlInformation},
      {"D", mlInformation},   {"7", mlInformation},
      {"warning", mlWarning}, {"confirmation", mlConfirmation},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToMessageLevel(c.value), c.level) << c.value;
}

TEST(Log, OldLogConversion) {
  // Line ends of \r\n, \n and \r all split lines, and the empty line is dropped. S and F in the
  // first field become Started and Finished, even both in one field, and a line without a tab
  // becomes a message with an empty stamp.
  EXPECT_EQ(ConvertOldLog("S\t2005-01-01 12:00:00\r\n\nF\t2005-01-01 12:00:05\rSF\tx\nnotab"),
            ";Local Date Time\tType\tMessage\r\n"
            "2005-01-01 12:00:00\tI\tStarted\r\n"
            "2005-01-01 12:00:05\tI\tFinished\r\n"
            "x\tI\tStartedFinished\r\n"
            "\tI\tnotab\r\n");
}

// Lines of two threads through MainLogAdd: none is dropped and none is mixed into another.
TEST(Log, LinesFromTwoThreads) {
  ScopedTempDir dir;
  const std::string name = dir.Path("threads.log");
  TLog* saved = MainLog;
  // CloseMainLog deletes this log and sets MainLog to nullptr, so the saved pointer is put back
  // only after that call.
  MainLog = new TLog(name, mlInformation, true);
  constexpr int kLines = 2000;
  auto writer = [](char tag) {
    // Error level passes the Information threshold. The 50 identical characters make any mixed
    // line fail both prefix checks below.
    for (int i = 0; i < kLines; ++i) MainLogAdd(std::string(50, tag) + std::to_string(i), mlError);
  };
  std::thread other(writer, 'b');
  writer('a');
  other.join();
  CloseMainLog();
  MainLog = saved;
  int a = 0, b = 0;
  for (const std::string& r : Records(ReadBytes(name))) {
    // rfind at position 0 tests for a prefix only.
    if (r.rfind("E\t" + std::string(50, 'a'), 0) == 0)
      ++a;
    else if (r.rfind("E\t" + std::string(50, 'b'), 0) == 0)
      ++b;
    else
      EXPECT_TRUE(r == "I\tStarted" || r == "I\tFinished") << r;
  }
  EXPECT_EQ(a, kLines);
  EXPECT_EQ(b, kLines);
}

// A program ended from another thread (SIGTERM) closes its log with "Finished" while the main
// thread may still be logging the archiver's output: no line may come after "Finished". The
// window is short, so many rounds are tried.
TEST(Log, NoLineAfterTheFinishOfAnEndingProgram) {
  ScopedTempDir dir;
  for (int round = 0; round < 200; ++round) {
    for (const bool immediate : {true, false}) {
      const std::string name = dir.Path(std::to_string(round) + (immediate ? "i.log" : "b.log"));
      // Debug level, so every line from the writer passes the filter until the close.
      TLog log(name, mlDebug, immediate);
      std::atomic<bool> stop = false;
      std::thread writer([&] {
        while (!stop) log.Add("archiver output", mlDebug);
      });
      // The pauses let the writer add lines both before and after CloseForExit.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      log.CloseForExit();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      stop = true;
      writer.join();
      const std::string content = ReadBytes(name);
      const std::vector<std::string> records = Records(content);
      ASSERT_FALSE(records.empty());
      ASSERT_EQ(records.back(), "I\tFinished") << "round " << round << (immediate ? "" : ", buffered");
      // Exactly one Finished: CloseForExit writes it, and every later line is refused, whether
      // buffered or not.
      ASSERT_EQ(CountOf(content, "\tFinished\r\n"), 1);
    }
  }
}

TEST(Log, MainLogAddWithoutLogDoesNothing) {
  TLog* saved = MainLog;
  MainLog = nullptr;
  // MainLogAdd looks at MainLog under the shared lock; with nullptr it writes nothing and does not
  // fail.
  MainLogAdd("nowhere", mlFatalError);
  EXPECT_FALSE(LogLevelEnabled(mlFatalError));
  MainLog = saved;
}

}  // namespace

namespace {

// Console messages reach the log with the letter of their level, also below the log's level
// on the console.
TEST(Log, ConsoleMessagesAreLogged) {
  ScopedTempDir dir;
  const std::string name = dir.Path("msg.log");
  TLog* saved = MainLog;
  MainLog = new TLog(name, mlWarning, true);
  testing::internal::CaptureStdout();
  // The %1 argument is logged inside apostrophes.
  Warning("careful %1", {"x"});
  // This appears on the console but is below the log's Warning level, so it is not logged.
  Information("shown only");
  ReportIOError("/f", 2);
  ReportError("bad");
  // Logged at Fatal Error, with no console line.
  ReportException(std::string("fatal"));
  const std::string out = testing::internal::GetCapturedStdout();
  CloseMainLog();
  MainLog = saved;
  EXPECT_NE(out.find("Information: shown only\n"), std::string::npos);
  EXPECT_EQ(Records(ReadBytes(name)), (std::vector<std::string>{"W\tcareful 'x'",
                                                                "E\t" + ErrorCodeToText(2) + ": /f",
                                                                "E\tbad", "F\tfatal"}));
}

}  // namespace

namespace {

// At Debug the file layer's traces reach the log, but writing the log never traces itself.
TEST(Log, DebugTracesOfTheFileLayer) {
  ScopedTempDir dir;
  const std::string name = dir.Path("debug.log"), data = dir.Path("data.txt");
  WriteBytes(data, "line\n");
  TLog* saved = MainLog;
  MainLog = new TLog(name, mlDebug, true);
  {
    TFile file;
    ASSERT_TRUE(file.Open(data, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN));
    std::string line;
    file.Readln(line);
    file.Close(true, false);
  }
  EXPECT_TRUE(FileCopy(data, dir.Path("copy.txt"), false));
  EXPECT_TRUE(FileDelete(dir.Path("copy.txt")));
  CloseMainLog();
  MainLog = saved;
  // Every trace of the read, the copy and the delete is in the file, but none of the log's own
  // writes appear, because writingLog drops those.
  EXPECT_EQ(
      Records(testsupport::LogText(name)),
      (std::vector<std::string>{"I\tStarted", "D\tOpening for Read Only " + data,
                                "D\tReading 4 bytes from " + data,  // the byte-order mark window
                                "D\tReading 5 bytes from " + data, "D\tClosing " + data,
                                "D\tCopy file \"" + data + "\" to \"" + dir.Path("copy.txt") + "\"",
                                "D\tDelete file \"" + dir.Path("copy.txt") + "\"", "I\tFinished"}));
}

}  // namespace
