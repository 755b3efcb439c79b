#include "uArchiver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "TestSupport.h"
#include "files/uCharset.h"
#include "system/uExtProcess.h"

TEST(PackCommandTest, LineIsBuiltExactly) {
  const TPackCommand c = BuildPackCommand(
      "/opt/7-zip/7z", 3, "", "/b/2024-03-05_14_07_09/weekly.7z", {"/data/*"}, {"-x!\"*.tmp\""});
  EXPECT_EQ(c.CommandLine,
            "\"/opt/7-zip/7z\" -mmt=off a -t7z -sae -mx=3 -r -mhe=on \"/b/2024-03-05_14_07_09/weekly.7z\" "
            "\"/data/*\" -x!\"*.tmp\" ");
  EXPECT_EQ(c.StandardInput, "");
}

TEST(PackCommandTest, PasswordGoesToStandardInputOnly) {
  struct Case {
    std::string password;
    bool switchWritten;
    std::string input;
  } cases[] = {
      {"", false, ""},
      {"\"\"", false, ""},  // an empty Password argument
      {"\"s3cret\"", true, "s3cret\ns3cret\n"},
      {"\" two words \"", true, " two words \n two words \n"},
      {"\"with\"quote\"", true, "with\"quote\nwith\"quote\n"},
  };
  for (const Case& c : cases) {
    const TPackCommand command = BuildPackCommand("7z", 9, c.password, "a.7z", {}, {});
    // The archiver reads the password, and writes its output, in UTF-8.
    EXPECT_EQ(command.CommandLine.find(" -sccUTF-8 -p \"a.7z\" ") != std::string::npos,
              c.switchWritten)
        << c.password;
    EXPECT_EQ(command.OutputInUtf8, c.switchWritten);
    EXPECT_EQ(command.StandardInput, c.input) << c.password;
    EXPECT_EQ(command.CommandLine.find("s3cret"), std::string::npos);
    EXPECT_NE(command.CommandLine.find("-mx=9 -r -mhe=on"), std::string::npos);
  }
  // Without includes the archive name is the last argument, followed by its space.
  EXPECT_EQ(BuildPackCommand("7z", 1, "", "a.7z", {}, {}).CommandLine,
            "\"7z\" -mmt=off a -t7z -sae -mx=1 -r -mhe=on \"a.7z\" ");
  // An empty Include stays an empty word: the archiver refuses it instead of packing the work
  // folder.
  EXPECT_EQ(SplitArchiverCommandLine(BuildPackCommand("7z", 1, "", "a.7z", {""}, {}).CommandLine),
            (TArrayOfString{"7z", "-mmt=off", "a", "-t7z", "-sae", "-mx=1", "-r", "-mhe=on", "a.7z", ""}));
}

// The password goes to the archiver in UTF-8 whatever the code page, a line feed after it only.
TEST(PackCommandTest, PasswordBeyondAsciiGoesInUtf8) {
  const std::string codePage = AnsiCodePage();
  SetAnsiCodePage("WINDOWS-1252");
  const TPackCommand command = BuildPackCommand("7z", 9, "\"P\xE4ss\x80\"", "a.7z", {}, {});
  SetAnsiCodePage(codePage);
  EXPECT_EQ(command.StandardInput, "P\xC3\xA4ss\xE2\x82\xAC\nP\xC3\xA4ss\xE2\x82\xAC\n");
}

// The banner gives the version, which decides whether a password beyond ASCII is read as
// written.
TEST(PackCommandTest, ArchiverVersionFromItsBanner) {
  const std::pair<TArrayOfString, int32_t> cases[] = {
      {{"", "7-Zip 26.02 (x64) : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25", ""}, 2602},
      {{"7-Zip [64] 16.02 : Copyright (c) 1999-2016 Igor Pavlov : 2016-05-21"}, 1602},
      {{"7-Zip 9.20  Copyright (c) 1999-2010 Igor Pavlov  2010-11-18"}, 920},
      {{"7-Zip (a) 23.01 (x64) : Copyright"}, 2301},
      {{"7-Zip (a) [64] 26.02 : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25"}, 2602},
      {{"7-Zip (a) [64]"}, -1},
      {{"7-Zip [64"}, -1},
      {{"7-Zip (x64) : Copyright"}, -1},
      {{"7-Zip 25."}, -1},
      {{"Scanning the drive:", "1 file, 5 bytes"}, -1},
      {{}, -1},
  };
  for (const auto& [lines, version] : cases) {
    EXPECT_EQ(ArchiverVersion(lines), version) << (lines.empty() ? "" : lines[0]);
  }
  EXPECT_EQ(ArchiverVersionText(2602), "26.02");
  EXPECT_EQ(ArchiverVersionText(920), "9.20");
  EXPECT_EQ(ArchiverVersionText(1605), "16.05");
  EXPECT_EQ(ArchiverVersionText(-1), "of unknown version");
}

TEST(PackCommandTest, NamesNeverBecomeSwitches) {
  const std::string here = "." + testsupport::Sep();
  const std::pair<std::string, std::string> cases[] = {
      {"-sdel", here + "-sdel"},
      {"@list.txt", here + "@list.txt"},
      {"-x.7z", here + "-x.7z"},
      {"/data/-x", "/data/-x"},
      {"data/-x", "data/-x"},
      {"a-b", "a-b"},
      {"", ""},
  };
  for (const auto& [name, passed] : cases) EXPECT_EQ(NotASwitch(name), passed) << name;
}

TEST(PackCommandTest, OutputFolderIsKeptOutOfWhatIsPacked) {
  struct Case {
    std::string output;
    TArrayOfString includes;
    std::string exclusion;
  } cases[] = {
      {"/w/out/", {}, "-xr-!\"out\""},  // no Include packs the work folder
      {"/w/a/b/out/", {}, "-xr-!\"a/b/out\""},
      {"/w/data/out/", {"/w/data"}, "-xr-!\"data/out\""},  // named from the include's parent
      {"/w/data/out/", {"/w/data/"}, "-xr-!\"data/out\""},
      {"/w/data/out/", {"/w/data/*"}, "-xr-!\"out\""},
      {"/w/data/out/", {"data"}, "-xr-!\"data/out\""},    // relative: named from /w/
      {"/w/data/out/", {"./data"}, "-xr-!\"data/out\""},  // with "./": from its parent
      {"/w/data/out/", {"./data/*"}, "-xr-!\"out\""},
      {"/w/data/out/", {"/w/*.7z"}, "-xr-!\"data/out\""},  // -r finds matches in every folder
      {"/w/y/", {"/w/data", "/x/y"}, ""},  // covered by neither: /x/y must keep its entry "y"
      {"/w/out/", {"/w/out"}, "-xr-!\"out\""},
      {"/w/data/out/", {"/w/data/../data"}, "-xr-!\"data/out\""},
      {"/w/out/", {"/"}, "-xr-!\"w/out\""},
      {"/backup/", {"/w/data"}, ""},                       // not inside what is packed
      {"/w/data2/", {"/w/data"}, ""},                      // a sibling with a longer name
      {"/w/data/old/out/", {"/w/data/old/out/x.7z"}, ""},  // an include inside the output
      {"/w/data/out/", {"/w/data/."}, "-xr-!\"out\""},  // "." at the end: named from inside
      {"/w/data/out/", {"data/sub/.."}, "-xr-!\"out\""},
      {"", {}, ""},
  };
  // The same on Windows: absolute paths on drive C:, "\" between folders.
  const auto native = [](std::string path) {
    if (!testsupport::OnWindows()) return path;
    if (path.starts_with("/")) path = "C:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  };
  for (Case& c : cases) {
    for (std::string& include : c.includes) include = native(include);
    const TArrayOfString expected =
        c.exclusion.empty() ? TArrayOfString{} : TArrayOfString{native(c.exclusion)};
    EXPECT_EQ(OutputFolderExclusions(native(c.output), "", native("/w/"), c.includes), expected)
        << c.output;
  }
  // An include that is the output folder itself keeps the run's backup folder and its numbered
  // and earlier siblings out, not the whole include.
  const std::string backup = native("/w/2024-03-05_14_07_09_0001/");
  const std::string shape = "?\?\?\?-?\?-?\?_?\?_?\?_?\?*";  // escaped: no trigraphs
  EXPECT_EQ(OutputFolderExclusions(native("/w/"), backup, native("/w/"), {"."}),
            TArrayOfString{"-xr-!\"" + shape + "\""});
  EXPECT_EQ(OutputFolderExclusions(native("/w/"), backup, native("/w/"), {}),
            TArrayOfString{"-xr-!\"" + shape + "\""});
  EXPECT_EQ(OutputFolderExclusions(native("/w/"), backup, native("/w/"), {native("/w")}),
            TArrayOfString{native("-xr-!\"w/" + shape + "\"")});
  if (testsupport::OnWindows()) {
    // Windows names ignore case: the output folder written otherwise is the same folder.
    EXPECT_EQ(
        OutputFolderExclusions("c:\\W\\DATA\\out\\", "", "C:\\w\\", {"C:\\w\\data"}),
        TArrayOfString{"-xr-!\"DATA\\out\""});
  } else {
    // POSIX names do not: /w/DATA is another folder than /w/data.
    EXPECT_EQ(OutputFolderExclusions("/w/DATA/out/", "", "/w/", {"/w/data"}), TArrayOfString{});
  }
}

TEST(PackCommandTest, ArchiverOutputTellsAnEmptyArchive) {
  struct Case {
    TArrayOfString lines;
    bool empty;
  } cases[] = {
      {{"0 files, 0 bytes", "Add new data to archive: 0 files, 0 bytes"}, true},
      {{"Add new data to archive: 1 folder, 0 files, 0 bytes"}, true},
      {{"Add new data to archive: 2 folders, 1 file, 3 bytes (1 KiB)"}, false},
      {{"Keep old data in archive: 2 folders, 12 files, 3 bytes",
        "Add new data to archive: 0 files, 0 bytes"},
       false},
      {{"Everything is Ok"}, false},  // says nothing about the content
      {{}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArchiverReportsNoFile(c.lines), c.empty) << (c.lines.empty() ? "" : c.lines[0]);
  }
}
