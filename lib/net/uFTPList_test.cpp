/*
 * Tests the directory-listing parsers: one parser per line format (MLSD facts, Unix LIST, DOS
 * LIST) and the two whole-listing parsers built on them. Single-line cases are tables of LineCase
 * rows checked by ExpectItem, so a row either gives the expected name, kind, size and time, or
 * says the line must be refused. Unix lines without a year are resolved against a fixed "now". The
 * last test feeds thousands of randomly damaged seed lines to both listing parsers and requires
 * every accepted item to have a non-empty name without '/', other than "..", and a size of zero or
 * more.
 */
#include "net/uFTPList.h"

#include <gtest/gtest.h>

#include "DateTimeSupport.h"

#include <random>

namespace {

using testsupport::DateTimeOf;

// One input line and what parsing it must give; when parsed is false the other fields are
// placeholders and are never compared.
struct LineCase {
  const char* line;
  bool parsed;
  const char* name;
  TFTPItemKind kind;
  int64_t size;
  platform::TDateTime time;
};

// ASSERT_EQ returns at once on a wrong verdict, so an item that was wrongly refused or accepted is
// not compared field by field. The time tolerance of 1e-7 day is about 8.6 ms, so whole-second
// stamps must match exactly.
void ExpectItem(const LineCase& c, bool parsed, const TFTPListItem& item) {
  SCOPED_TRACE(c.line);
  ASSERT_EQ(parsed, c.parsed);
  if (!parsed) return;
  EXPECT_EQ(item.FileName, c.name);
  EXPECT_EQ(item.ItemType, c.kind);
  EXPECT_EQ(item.Size, c.size);
  EXPECT_NEAR(item.ModifiedDate, c.time, 1e-7);
}

TEST(FTPList, MLSDLines) {
  // Fact names and values are matched case-insensitively ("Type=File"). The ".123" fraction is
  // dropped: 0.123 s is about 1.4e-6 day, well beyond the tolerance. The name is everything after
  // the first "; ", spaces and semicolons included. A missing type gives ikFile, a missing modify
  // gives 0, and empty facts are ignored. Lines are refused for cdir/pdir, a negative size, a size
  // that overflows int64, month 13, a short stamp, an empty name, '/' in the name or a control
  // byte.
  const LineCase cases[] = {
      {"type=file;size=156;perm=r;modify=20071029155301;unique=8012; music.mp3", true, "music.mp3",
       ikFile, 156, DateTimeOf(2007, 10, 29, 15, 53, 1)},
      {"type=dir;size=0;perm=el;modify=20071127230206; ebooks", true, "ebooks", ikFolder, 0,
       DateTimeOf(2007, 11, 27, 23, 2, 6)},
      {"Type=File;Size=9000000000;Modify=20240305140709.123; a b;c.7z", true, "a b;c.7z", ikFile,
       9000000000, DateTimeOf(2024, 3, 5, 14, 7, 9)},
      {"type=OS.unix=slink:/x;modify=20240101000000; link", true, "link", ikOther, 0,
       DateTimeOf(2024, 1, 1)},
      {"size=5; no-type-or-time", true, "no-type-or-time", ikFile, 5, 0},
      {"type=file;;odd;x=; leading ok", true, "leading ok", ikFile, 0, 0},
      {"type=cdir;modify=20240101000000; /pub", false, "", ikFile, 0, 0},
      {"type=pdir;modify=20240101000000; ..", false, "", ikFile, 0, 0},
      {"type=file;size=-1; neg", false, "", ikFile, 0, 0},
      {"type=file;size=99999999999999999999; huge", false, "", ikFile, 0, 0},
      {"type=file;modify=20241340000000; month13", false, "", ikFile, 0, 0},
      {"type=file;modify=2024; short", false, "", ikFile, 0, 0},
      {"type=file;size=1;", false, "", ikFile, 0, 0},
      {"type=file;size=1; ", false, "", ikFile, 0, 0},
      {"type=file; ../../etc/passwd", false, "", ikFile, 0, 0},
      {"type=file; a\x01"
       "b",
       false, "", ikFile, 0, 0},
  };
  for (const LineCase& c : cases) {
    TFTPListItem item;
    const bool parsed = ParseMLSDLine(c.line, item);
    ExpectItem(c, parsed, item);
    // MLSD times count as UTC, unlike the LIST times below.
    if (parsed) {
      EXPECT_TRUE(item.ModifiedIsUTC);
    }
  }
}

TEST(FTPList, UnixLines) {
  const platform::TDateTime now = DateTimeOf(2024, 3, 5, 12, 0);
  // now decides the year of dates shown without one. Dec 24 lies after Mar 5, so it becomes 2023.
  // Mar 6 is within two days ahead, so it stays 2024. May 01 becomes 2023 even though the owner
  // and group read "Jan 12". Only one blank is taken before the name, so " two blanks" keeps its
  // leading space, and a line with no group column still parses.
  const LineCase cases[] = {
      {"-rw-r--r--   1 anna     users        1234 Mar 01 14:07 weekly.7z", true, "weekly.7z",
       ikFile, 1234, DateTimeOf(2024, 3, 1, 14, 7)},
      // Later in the year than now: last year's date.
      {"-rw-r--r--   1 anna     users        1234 Dec 24 09:05 xmas.7z", true, "xmas.7z", ikFile,
       1234, DateTimeOf(2023, 12, 24, 9, 5)},
      // Up to two days ahead is clock skew between client and server, still this year.
      {"-rw-r--r--   1 anna     users          10 Mar  6 23:00 skew", true, "skew", ikFile, 10,
       DateTimeOf(2024, 3, 6, 23, 0)},
      {"-rw-r--r--   1 anna     users        1234 Sep 02  2019 old.txt", true, "old.txt", ikFile,
       1234, DateTimeOf(2019, 9, 2)},
      {"drwxr-xr-x   2 anna     users        4096 Mar  5  2020 my folder", true, "my folder",
       ikFolder, 4096, DateTimeOf(2020, 3, 5)},
      {"-rw-r--r-- 1 anna 77 Jan  2 03:04  two blanks", true, " two blanks", ikFile, 77,
       DateTimeOf(2024, 1, 2, 3, 4)},
      {"lrwxrwxrwx   1 root     root           7 Feb 10 08:00 lib -> usr/lib", true, "lib", ikOther,
       7, DateTimeOf(2024, 2, 10, 8, 0)},
      {"-rw-r--r--+  1 anna     users  9000000000 Feb 29  2024 big.iso", true, "big.iso", ikFile,
       9000000000, DateTimeOf(2024, 2, 29)},
      // Owner and group that look like a date do not move the columns.
      {"-rw-r--r--   1 Jan      12           5 May 01 10:00 tricky", true, "tricky", ikFile, 5,
       DateTimeOf(2023, 5, 1, 10, 0)},
      {"total 12", false, "", ikFile, 0, 0},
      {"-rw-r--r--   1 anna users 1234 Feb 30 10:00 nodate", false, "", ikFile, 0, 0},
      {"-rw-r--r--   1 anna users 1234 Mar 01 24:00 badtime", false, "", ikFile, 0, 0},
      {"-rw-r--r--   1 anna users 1234 Mar 01 14:07", false, "", ikFile, 0, 0},
      {"-rw-r--r--   1 anna users 1234 Mar 01 14:07 ", false, "", ikFile, 0, 0},
      {"-rw-r--r--   1 anna users 1234 Mar 01 14:07 ..", false, "", ikFile, 0, 0},
      {"-rw-r--r--   1 anna users 12x4 Mar 01 14:07 name", false, "", ikFile, 0, 0},
      {"-rw-r--r--   1 anna users 1234 Mar 01 1:7 name", false, "", ikFile, 0, 0},
      {"-rw-r--r--", false, "", ikFile, 0, 0},
  };
  for (const LineCase& c : cases) {
    TFTPListItem item;
    const bool parsed = ParseUnixListLine(c.line, now, item);
    ExpectItem(c, parsed, item);
    if (parsed) {
      // LIST times are the server's local time, so they are not marked UTC.
      EXPECT_FALSE(item.ModifiedIsUTC);
    }
  }
}

TEST(FTPList, UnixFebruary29WithoutYearTakesTheLastLeapYear) {
  TFTPListItem item;
  // 2025 has no Feb 29, so the date falls back to 2024, the last leap year before now.
  ASSERT_TRUE(ParseUnixListLine("-rw-r--r-- 1 a b 1 Feb 29 10:00 f", DateTimeOf(2025, 5, 1), item));
  EXPECT_NEAR(item.ModifiedDate, DateTimeOf(2024, 2, 29, 10, 0), 1e-7);
}

TEST(FTPList, DOSLines) {
  // In 12-hour times, 12:00AM is 0:00 and 12:30PM is 12:30. A 24-hour time without a suffix is
  // accepted, but 13:45PM is refused. The year may have two or four digits. A <DIR> entry without
  // a name and a date written with slashes are refused.
  const LineCase cases[] = {
      {"03-05-24  02:07PM                 1234 weekly.7z", true, "weekly.7z", ikFile, 1234,
       DateTimeOf(2024, 3, 5, 14, 7)},
      {"04-27-00  09:09PM       <DIR>          licensed", true, "licensed", ikFolder, 0,
       DateTimeOf(2000, 4, 27, 21, 9)},
      {"12-31-99  12:00AM                    0 midnight", true, "midnight", ikFile, 0,
       DateTimeOf(1999, 12, 31, 0, 0)},
      {"01-02-2023  12:30PM                   5 noon name.txt", true, "noon name.txt", ikFile, 5,
       DateTimeOf(2023, 1, 2, 12, 30)},
      {"01-02-23  17:45       <DIR>          24h", true, "24h", ikFolder, 0,
       DateTimeOf(2023, 1, 2, 17, 45)},
      {"13-02-23  05:45PM  1 badmonth", false, "", ikFile, 0, 0},
      {"01-02-23  13:45PM  1 badhour", false, "", ikFile, 0, 0},
      {"01-02-23  05:45PM  <DIR>", false, "", ikFile, 0, 0},
      {"01-02-23  05:45PM  1x badsize", false, "", ikFile, 0, 0},
      {"01/02/23  05:45PM  1 slashes", false, "", ikFile, 0, 0},
      {"01-02-23", false, "", ikFile, 0, 0},
  };
  for (const LineCase& c : cases) {
    TFTPListItem item;
    ExpectItem(c, ParseDOSListLine(c.line, item), item);
  }
}

TEST(FTPList, WholeListingsSkipWhatTheyCannotRead) {
  // Of these six lines, cdir, "garbage" and the blank line are skipped. CRLF and a bare LF both
  // end a line, and the last line counts without any ending, which leaves three items.
  const TFTPListing mlsd = ParseMLSDListing(
      "type=cdir;modify=20240101000000; .\r\n"
      "type=file;size=1;modify=20240101000000; a\r\n"
      "garbage\r\n"
      "\r\n"
      "type=dir;modify=20240101000000; b\n"
      "type=file;size=2;modify=20240101000000; c");
  ASSERT_EQ(mlsd.size(), 3u);
  EXPECT_EQ(mlsd[0].FileName, "a");
  EXPECT_EQ(mlsd[1].ItemType, ikFolder);
  EXPECT_EQ(mlsd[2].Size, 2);

  // Each line is tried as Unix and as DOS, so formats may be mixed. "total 8" and the "." entry
  // give no item.
  const TFTPListing list = ParseLISTListing(
      "total 8\r\n"
      "drwxr-xr-x 2 a b 4096 Jan  1  2020 .\r\n"
      "-rw-r--r-- 1 a b 3 Jan  1  2020 unix\r\n"
      "01-02-23  05:45PM       4 dos\r\n",
      DateTimeOf(2024, 1, 1));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].FileName, "unix");
  EXPECT_EQ(list[1].FileName, "dos");
  // Empty text gives an empty listing rather than an error.
  EXPECT_TRUE(ParseLISTListing("", DateTimeOf(2024, 1, 1)).empty());
}

// The server's text is untrusted: mutated and truncated entries must never crash or overrun,
// and whatever is accepted has a name that is safe to use as a local file name.
TEST(FTPList, HostileListingsNeverCrash) {
  // One seed per format, including a symlink line with "->", rotated round by round.
  const std::string seeds[] = {
      "type=file;size=156;modify=20071029155301; music.mp3",
      "-rw-r--r--   1 anna     users        1234 Mar 01 14:07 weekly.7z",
      "lrwxrwxrwx   1 root     root           7 Feb 10 08:00 lib -> usr/lib",
      "04-27-00  09:09PM       <DIR>          licensed",
  };
  const std::string alphabet = "0123456789:;=- /\r\n\t\x01\xff.<>DIRAPMlrwxd";
  std::mt19937 random(12345);
  // Each round applies 1 to 6 random edits: replace a byte, erase 1 to 8 bytes, or insert a byte.
  // Inserted bytes come from an alphabet of separators, digits, control bytes, 0xff and format
  // tokens. The fixed seed makes a failing round reproducible.
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[round % 4];
    const int edits = 1 + static_cast<int>(random() % 6);
    // The loop stops once the text is empty, because random() % text.size() would then divide by
    // zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0:
          text[at] = alphabet[random() % alphabet.size()];
          break;
        case 1:
          text.erase(at, 1 + random() % 8);
          break;
        default:
          text.insert(at, 1, alphabet[random() % alphabet.size()]);
          break;
      }
    }
    // Both listing parsers see every mutant. Refusing it is always acceptable, but any item they
    // do accept must pass all four checks.
    for (const TFTPListing& listing :
         {ParseMLSDListing(text), ParseLISTListing(text, DateTimeOf(2024, 3, 5))}) {
      for (const TFTPListItem& item : listing) {
        ASSERT_FALSE(item.FileName.empty());
        ASSERT_EQ(item.FileName.find('/'), std::string::npos) << text;
        ASSERT_NE(item.FileName, "..");
        ASSERT_GE(item.Size, 0);
      }
    }
  }
}

}  // namespace
