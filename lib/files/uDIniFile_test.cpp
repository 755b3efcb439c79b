/*
 * Checks, through real files in temporary folders, the exact parsing rules of TDIniFile, the bytes
 * it saves, that reading alone never writes, that an unreadable file is never overwritten, that
 * files in several charsets read alike, and that a new file name drops the content. A
 * TFileLineReader subclass checks that lines are passed one by one, that Stop ends parsing and
 * that an exception from ParseLine reaches the caller.
 */
#include "files/uDIniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "TestSupport.h"
#include "files/uFileLineReader.h"
#include "files/uFiles.h"

namespace {

using testsupport::ReadBytes;
using testsupport::ScopedStdin;
using testsupport::ScopedTempDir;
using testsupport::WriteBytes;

TEST(IniFile, ParsesExactly) {
  ScopedTempDir dir;
  const std::string name = dir.Path("Environment.ini");
  // Traced: "above=dropped" is dropped as it precedes any section; spaces around '=' stay in the
  // name and value; ";comment" and "flag" are keys with empty values; the empty line is skipped;
  // "[Environment] " and "[Environment" open two more sections; "k=v=w" splits at the first '='.
  WriteBytes(name,
             "above=dropped\r\n[Environment]\r\noutput=D:\\backup\\\r\n"
             "output = D:\\backup\\\n;comment\r\nflag\n\n[Environment] \n[Environment\nk=v=w\n");
  TDIniFile ini(name);
  // Nothing is read before the first lookup.
  EXPECT_FALSE(ini.Loaded);
  const TIniSection* env = ini.GetSection("Environment");
  ASSERT_NE(env, nullptr);
  EXPECT_TRUE(ini.Loaded);
  ASSERT_EQ(env->KeyCount, 4);
  const TStringPair expected[] = {
      {"output", "D:\\backup\\"}, {"output ", " D:\\backup\\"}, {";comment", ""}, {"flag", ""}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(env->Keys[i].Name, expected[i].Name);
    EXPECT_EQ(env->Keys[i].Value, expected[i].Value);
  }
  EXPECT_EQ(ini.SectionCount, 3);
  EXPECT_EQ(ini.Sections[1].Name, "Environment] ");
  // Of three sections, two named alike, the first match is returned.
  EXPECT_EQ(ini.FindSection("Environment"), 0);
  EXPECT_EQ(ini.Sections[2].Keys[0].Value, "v=w");
  EXPECT_EQ(ini.FindSection("environment"), -1);
  EXPECT_EQ(ini.GetSection("missing"), nullptr);
}

TEST(IniFile, SaveAndReadBack) {
  ScopedTempDir dir;
  const std::string name = dir.Path("a.ini"), copy = dir.Path("b.ini");
  WriteBytes(name, "[One]\na=1\nb=\n[Two]\n[One]\nc=3\n");
  {
    TDIniFile ini(name);
    ini.SaveToFile(copy);
    EXPECT_TRUE(ini.Saved);
  }
  // The UTF-8 byte-order mark comes first, then SaveText's leading empty line; the repeated
  // "[One]" stays a separate section.
  EXPECT_EQ(ReadBytes(copy),
            "\xEF\xBB\xBF\r\n[One]\r\na=1\r\nb=\r\n\r\n[Two]\r\n\r\n[One]\r\nc=3\r\n");
  TDIniFile again(copy);
  EXPECT_EQ(again.FindSection("Two"), 1);
  EXPECT_EQ(again.SaveText(), "\r\n[One]\r\na=1\r\nb=\r\n\r\n[Two]\r\n\r\n[One]\r\nc=3\r\n");
}

TEST(IniFile, MissingFileReadsEmptyAndReadingNeverWrites) {
  ScopedTempDir dir;
  {
    TDIniFile ini(dir.Path("none.ini"));
    EXPECT_EQ(ini.FindSection("x"), -1);
    // Saved stays true, so the destructor writes nothing and the file is never created.
    EXPECT_TRUE(ini.Saved);
  }
  EXPECT_FALSE(FileExists(dir.Path("none.ini")));
}

// A file that could not be read is never replaced by the incomplete content in memory.
TEST(IniFile, UnreadableFileIsNotReplaced) {
  ScopedTempDir dir;
  // A socket file exists but cannot be opened, for root too.
  const std::string name = dir.Path("settings.ini");
  const std::string command =
      "python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('" + name + "')\"";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot make a socket file";
  // Standard input gets ten empty lines and standard output is captured, where the read error and
  // the refused save are reported.
  ScopedStdin answers(std::string(10, '\n'));
  testing::internal::CaptureStdout();
  int32_t found;
  bool loaded, saved;
  {
    TDIniFile ini(name);
    found = ini.FindSection("S");
    loaded = ini.Loaded;
    ini.SaveToFile("");
    saved = ini.Saved;
  }  // destruction tries once more and refuses again
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(found, -1);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(std::filesystem::is_socket(name));
  // The failing open's system error text appears in the report.
  EXPECT_NE(out.find("No such device or address"), std::string::npos);
  EXPECT_NE(
      out.find("Warning: Settings file '" + name + "' is not saved, because it could not be read."),
      std::string::npos);
}

// Environment.ini and registry.ini saved by any editor: with a byte-order mark as it says, without
// one as UTF-8 when the whole file is UTF-8 text outside ASCII, else in the code page. A value in
// UTF-16 came through as its raw bytes, and one in UTF-8 without a mark as a code page's letters.
TEST(IniFile, SettingsInEveryCommonCharsetReadAlike) {
  const testsupport::ScopedCodePage codePage("WINDOWS-1250");
  // The string literal is split because "e" is a hex digit and would otherwise extend the "\xDF"
  // escape.
  const std::string expected = "Gr\xF6\xDF" "e";  // "Größe" in windows-1250
  // The length is given because the embedded NUL bytes would end a plain C string: 2 mark bytes
  // plus 12 units of 2 bytes make 26; the big-endian case has 11 units and ends without a line
  // break.
  const std::string utf16le("\xFF\xFE[\0E\0]\0\n\0k\0=\0G\0r\0\xF6\0\xDF\0e\0\r\0", 26);
  const std::string utf16be("\xFE\xFF\0[\0E\0]\0\r\0k\0=\0G\0r\0\xF6\0\xDF\0e", 24);
  const std::string cases[] = {
      "[E]\nk=Gr\xC3\xB6\xC3\x9F" "e\n",              // UTF-8 without a mark
      "\xEF\xBB\xBF[E]\nk=Gr\xC3\xB6\xC3\x9F" "e\n",  // UTF-8 with its mark
      "[E]\nk=Gr\xF6\xDF" "e\n",                      // the code page: not UTF-8
      utf16le,
      utf16be,
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    // Each case gets a folder of its own.
    ScopedTempDir dir;
    WriteBytes(dir.Path("Environment.ini"), bytes);
    TDIniFile ini(dir.Path("Environment.ini"));
    const TIniSection* section = ini.GetSection("E");
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->KeyCount, 1);
    EXPECT_EQ(section->Keys[0].Value, expected);
  }
}

TEST(IniFile, NewNameEmptiesTheContent) {
  ScopedTempDir dir;
  WriteBytes(dir.Path("a.ini"), "[A]\nk=v\n");
  WriteBytes(dir.Path("b.ini"), "[B]\n");
  TDIniFile ini(dir.Path("a.ini"));
  EXPECT_EQ(ini.FindSection("A"), 0);
  ini.SetFileName(dir.Path("b.ini"));
  // A new name leaves the content unloaded, so the next lookup reads b.ini alone and nothing waits
  // to be saved.
  EXPECT_FALSE(ini.Loaded);
  EXPECT_EQ(ini.FindSection("A"), -1);
  EXPECT_EQ(ini.FindSection("B"), 0);
  EXPECT_TRUE(ini.Saved);
}

class CountingReader : public TFileLineReader {
 public:
  using TFileLineReader::TFileLineReader;
  std::vector<std::string> Lines;
  size_t StopAfter = 0;

 protected:
  void ParseLine(const std::string& line) override {
    Lines.push_back(line);
    // With StopAfter at 0 this never matches, as Lines holds at least one line here.
    if (Lines.size() == StopAfter) Stop();
    if (line == "throw") throw std::runtime_error("stop here");
  }
};

TEST(LineReader, ReadsStopsAndPassesErrors) {
  ScopedTempDir dir;
  const std::string name = dir.Path("script.txt");
  WriteBytes(name, "1\n2\n3\n\n5\n6\n7\n8\n9\n10\n");
  CountingReader all(name);
  // Stop before Parse is forgotten, so every line is still read.
  all.Stop();  // before Parse: no effect
  all.Parse();
  EXPECT_EQ(all.Lines.size(), 10u);
  // Unlike the INI parser, an empty line is passed on as it is.
  EXPECT_EQ(all.Lines[3], "");
  CountingReader three(name);
  three.StopAfter = 3;
  three.Parse();
  EXPECT_EQ(three.Lines, (std::vector<std::string>{"1", "2", "3"}));
  WriteBytes(name, "");
  CountingReader empty(name);
  empty.Parse();
  EXPECT_TRUE(empty.Lines.empty());
  WriteBytes(name, "a\nthrow\nb\n");
  CountingReader failing(name);
  EXPECT_THROW(failing.Parse(), std::runtime_error);
  // The line that threw was recorded before the exception, so two lines are counted.
  EXPECT_EQ(failing.Lines.size(), 2u);
}

}  // namespace
