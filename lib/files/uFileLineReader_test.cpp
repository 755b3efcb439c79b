#include "files/uFileLineReader.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "TestSupport.h"
#include "files/uCharset.h"

namespace {

using testsupport::ScopedTempDir;
using testsupport::WriteBytes;

class Collector : public TFileLineReader {
 public:
  using TFileLineReader::TFileLineReader;
  std::vector<std::string> Lines;
  std::vector<std::pair<int64_t, std::string>> Dropped;

 protected:
  void ParseLine(const std::string& line) override { Lines.push_back(line); }
  void LineDropped(int64_t number, const std::string& raw) override {
    Dropped.emplace_back(number, raw);
  }
};

// A line that cannot be read exactly is never handed on as text: it is reported by its number
// (never by its text) and given to LineDropped with its bytes.
TEST(FileLineReader, LinesThatCannotBeReadAreReportedByNumber) {
  struct Case {
    const char* codePage;
    std::string bytes;
    std::vector<std::string> lines;
    std::vector<std::pair<int64_t, std::string>> dropped;
    const char* reason;
  };
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"UTF-8", bom + "a\r\nPassword s\xE9" "cret\nc", {"a", "c"}, {{2, "Password s\xE9" "cret"}},
       "is not valid UTF-8 text"},
      {"UTF-8", bom + "\xC3\n\xC3\xA9\n", {"\xC3\xA9"}, {{1, "\xC3"}}, "is not valid UTF-8 text"},
      // "Größe" fits windows-1250; a Japanese name does not and would become "??".
      {"WINDOWS-1250", bom + "Gr\xC3\xB6\xC3\x9F" "e\n\xE6\x97\xA5\xE6\x9C\xAC\nz",
       {"Gr\xF6\xDF" "e", "z"}, {{2, "\xE6\x97\xA5\xE6\x9C\xAC"}}, "cannot hold"},
      // Without a mark a file that is not UTF-8 is in the code page: nothing to convert,
      // nothing dropped.
      {"UTF-8", "x\xE9y\n", {"x\xE9y"}, {}, nullptr},
      {"WINDOWS-1250", "Gr\xF6\xDF" "e\n\xC3\xA9\n", {"Gr\xF6\xDF" "e", "\xC3\xA9"}, {}, nullptr},
      // Without a mark a file that is UTF-8 text outside ASCII throughout is UTF-8.
      {"WINDOWS-1250", "Gr\xC3\xB6\xC3\x9F" "e\n\xC3\xA1\n", {"Gr\xF6\xDF" "e", "\xE1"}, {}, nullptr},
      // UTF-16 with its mark, either byte order; a lone surrogate is no text.
      {"UTF-8", std::string("\xFF\xFE" "a\0\r\0\xE9\0\n\0", 10), {"a", "\xC3\xA9"}, {}, nullptr},
      {"UTF-8", std::string("\xFE\xFF" "\0a\0\n\xD8\0\0\r\0z", 12), {"a", "z"},
       {{2, std::string("\xD8\0", 2)}}, "is not valid UTF-16 text"},
      // CR, LF and CR LF all end a line.
      {"UTF-8", "a\rb\r\nc\n\rd", {"a", "b", "c", "", "d"}, {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ScopedTempDir dir;
    const std::string name = dir.Path("script.txt");
    WriteBytes(name, c.bytes);
    Collector reader(name);
    std::string out;
    {
      const testsupport::ScopedCodePage codePage(c.codePage);
      testing::internal::CaptureStdout();
      reader.Parse();
      out = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(reader.Lines, c.lines);
    EXPECT_EQ(reader.Dropped, c.dropped);
    if (c.reason == nullptr) {
      EXPECT_EQ(out, "");
      continue;
    }
    const std::string start =
        "Warning: Line '" + std::to_string(c.dropped[0].first) + "' of '" + name + "' ";
    EXPECT_EQ(out.find(start), 0u) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    EXPECT_EQ(out.find(c.dropped[0].second), std::string::npos) << "the line's text is shown";
  }
}

}  // namespace
