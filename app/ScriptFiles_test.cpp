// How the program reads its scripts, with the real program and the real archiver: a script runs
// once per run however often it is named, a script in UTF-16 (Notepad's "Unicode") or with old
// Mac line ends runs as written, and a script that cannot be read fails the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BackupRunFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::WriteBytes;

namespace {

class ScriptFilesTest : public testsupport::BackupRunTest {
 protected:
  // Runs the scripts given (each "-Input=..." in args) with -ExitCode; its exit code in code.
  std::string RunWithExitCode(const std::string& args, int& code) {
    return testsupport::RunProgram(Root(),
                                   "-Log=Debug -Output=" + Out() + " " + args + " -ExitCode", "",
                                   "", QUORVEL_EXE, &code);
  }
};

enum class Encoding { Bytes, Utf16LE, Utf16BE };

// text (ASCII, and U+00E9 as the one character outside it) in the encoding, with its mark.
std::string Encoded(const std::string& text, Encoding encoding) {
  if (encoding == Encoding::Bytes) return text;
  const bool big = encoding == Encoding::Utf16BE;
  std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t unit = static_cast<unsigned char>(text[i]);
    if (text.compare(i, 2, "\u00E9") == 0) {
      unit = u'\u00E9';
      ++i;
    }
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += big ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// How the log names the charset of a script in the encoding (the text has U+00E9).
std::string CharsetLogged(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf16LE:
      return "UTF-16 LE, as its byte-order mark says";
    case Encoding::Utf16BE:
      return "UTF-16 BE, as its byte-order mark says";
    default:
      return "UTF-8 (no byte-order mark, UTF-8 throughout)";
  }
}

// Each script used all the others: it ran once for every path through them (326 runs for six
// scripts, 25 s and 151 MB of log for nine, hours for twelve). Each runs once now, and every
// further Use of it is a warning that names it.
TEST_F(ScriptFilesTest, ScriptsThatUseEachOtherRunOnceEach) {
  const int n = 6;
  for (int i = 0; i < n; ++i) {
    std::string text;
    for (int j = 0; j < n; ++j) {
      const std::string name = "s" + std::to_string(j) + ".txt";
      // Two spellings of one file are one script.
      if (j != i) text += "Use " + (j % 2 == 0 ? name : Root() + "./" + name) + "\n";
    }
    Script("s" + std::to_string(i) + ".txt", text);
  }
  int code = -1;
  const std::string console = RunWithExitCode("-Input=" + Root() + "s0.txt", code);
  EXPECT_EQ(code, 3) << console;
  EXPECT_EQ(CountOf(LogText(), "ParseConfigurationLine: Use "), n * (n - 1));
  // s5 runs last, from s4, while s0 to s4 still run; s0 finds s2 to s5 done.
  EXPECT_EQ(CountOf(console, "' is not run: it is running already"), 15) << console;
  EXPECT_EQ(CountOf(console, "' is not run: it has run already."), 10) << console;
  EXPECT_EQ(CountOf(console, "Warning: Script '" + Root() +
                                 "./s5.txt' is not run: it has run "
                                 "already."),
            4)
      << console;
}

// Named three times on the command line (twice through another spelling, once through a
// link), a script packs once; the later ones are warnings.
TEST_F(ScriptFilesTest, AScriptNamedTwiceOnTheCommandLineRunsOnce) {
  Script("once.txt", "Include " + Root() + "data/top.txt\nPack\n");
  // Wine cannot make symbolic links: there the link is left out.
  std::error_code noLink;
  fs::create_symlink(Root() + "once.txt", Root() + "link.txt", noLink);
  const bool linked = !noLink;
  int code = -1;
  const std::string console =
      RunWithExitCode("-Input=" + Root() + "once.txt -Input=" + Root() + "./once.txt" +
                          (linked ? " -Input=" + Root() + "link.txt" : std::string()),
                      code);
  EXPECT_EQ(code, 3) << console;
  EXPECT_EQ(CountOf(LogText(), "ParseConfigurationLine: Pack"), 1);
  EXPECT_EQ(CountOf(console, "' is not run: it has run already."), linked ? 2 : 1) << console;
  if (linked) {
    EXPECT_NE(console.find("Script '" + Root() + "link.txt' is not run"), std::string::npos);
  }
  EXPECT_EQ(BackupFolders().size(), 1u);
  EXPECT_EQ(Listing(Archive("once.7z")), std::set<std::string>{"top.txt"});
}

// A script saved as Notepad's "Unicode" did nothing and showed "Unsupported charset" once per
// line; one with CR line ends did nothing and showed nothing. Either way the run ended with exit
// code 0 and no archive.
TEST_F(ScriptFilesTest, ScriptsInUtf16AndWithAnyLineEndsRunAsWritten) {
  // A name beyond ASCII that the Windows code pages of the tests hold too, made by its UTF-8
  // spelling (a narrow name means the code page to the Windows build of the tests).
  const std::u8string name8 = u8"\u00E9t\u00E9.txt";
  const std::string name(name8.begin(), name8.end());
  std::ofstream(fs::path(Root() + "data") / fs::path(name8), std::ios::binary) << "tea\n";
  struct Case {
    std::string script;
    Encoding encoding;
    std::string lineEnd;
  } cases[] = {
      {"le", Encoding::Utf16LE, "\r\n"},  {"be", Encoding::Utf16BE, "\r\n"},
      {"le-lf", Encoding::Utf16LE, "\n"}, {"be-cr", Encoding::Utf16BE, "\r"},
      {"cr", Encoding::Bytes, "\r"},      {"lf", Encoding::Bytes, "\n"},
      {"crlf", Encoding::Bytes, "\r\n"},  {"mixed", Encoding::Bytes, "\r\r\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string text = "# backup" + c.lineEnd + "Include " + Root() + "data/" + name +
                             c.lineEnd + "Include " + Root() + "data/top.txt" + c.lineEnd + "Pack" +
                             c.lineEnd;
    Script(c.script + ".txt", Encoded(text, c.encoding));
    int code = -1;
    const std::string console = RunWithExitCode("-Input=" + Root() + c.script + ".txt", code);
    EXPECT_EQ(code, 0) << console;
    EXPECT_EQ(console, "");
    // Decided once for the file, and logged.
    EXPECT_EQ(CountOf(LogText(),
                      "Charset of " + Root() + c.script + ".txt: " + CharsetLogged(c.encoding)),
              1);
    EXPECT_EQ(Listing(Archive(c.script + ".7z")), (std::set<std::string>{name, "top.txt"}));
  }
}

// A script in a charset that is recognised but not read (UTF-32, UTF-7) is not run, and that is
// a failure of the run, shown once.
TEST_F(ScriptFilesTest, AScriptThatCannotBeReadFailsTheRun) {
  const std::string pack = "Include " + Root() + "data/top.txt\nPack\n";
  Script("utf7.txt", "+/v8" + pack);
  Script("utf32.txt", std::string("\x00\x00\xFE\xFF", 4) + pack);
  for (const std::string script : {"utf7.txt", "utf32.txt"}) {
    SCOPED_TRACE(script);
    int code = -1;
    const std::string console = RunWithExitCode("-Input=" + Root() + script, code);
    EXPECT_EQ(code, 1) << console;
    EXPECT_EQ(CountOf(console, "Unsupported charset in file '" + Root() + script + "'"), 1)
        << console;
    EXPECT_NE(console.find("Error: Unsupported charset"), std::string::npos) << console;
    EXPECT_EQ(CountOf(LogText(), "ParseConfigurationLine: "), 0);
  }
}

// Environment.ini and registry.ini in such a charset were read as bytes: names and values
// nobody wrote, silently. Now each is not read, with one warning on the console and in the log
// (registry.ini is read before the log opens), and that fails the run; the
// script still runs (the archiver is then looked for on PATH).
TEST_F(ScriptFilesTest, SettingsFilesThatCannotBeReadFailTheRun) {
  Script("s.txt", "Include " + Root() + "data/top.txt\nPack\n");
  std::vector<std::string> files = {"Environment.ini"};
  if (!testsupport::OnWindows()) files.push_back("registry.ini");  // Windows has its registry
  for (const std::string& name : files) {
    for (const std::string& mark : {std::string("+/v8"), std::string("\x00\x00\xFE\xFF", 4)}) {
      SCOPED_TRACE(name + " " + std::to_string(mark.size()));
      fs::remove_all(UserData());
      fs::create_directories(UserData());
      WriteBytes(UserData() + name, mark + "[Environment]\nOutput=" + Root() + "elsewhere\n");
      int code = -1;
      const std::string console = RunWithExitCode("-Input=" + Root() + "s.txt", code);
      EXPECT_EQ(code, 1) << console;
      EXPECT_EQ(CountOf(console, "Unsupported charset in file '" + UserData() + name + "'"), 1)
          << console;
      EXPECT_FALSE(fs::exists(Root() + "elsewhere"));
      const std::string log = LogText();
      EXPECT_EQ(CountOf(log, "\tI\tFinished"), 1);
      EXPECT_EQ(CountOf(log, "\tW\t"), 1) << log;  // the file not read is in the log too
      EXPECT_EQ(CountOf(log, "'" + UserData() + name + "'"), 1) << log;
    }
  }
}

}  // namespace
