// Whole runs under bad input and races: no mistake in a script may cost the last good backup,
// and no failure may pass for success.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "BackupRunFixture.h"
#include "FtpTestServer.h"
#include "TestSupport.h"
#include "files/uCharset.h"
#include "platform/Charset.h"

namespace fs = std::filesystem;
using testsupport::CountOf;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

class DataSafetyTest : public testsupport::BackupRunTest {
 protected:
  // 7z tests the archive with password; true when it is whole.
  bool ArchiveIsGood(const std::string& archive, const std::string& password) {
    return SevenZip("t \"-p" + password + "\" \"" + archive + "\"") == 0;
  }
  // A copy of the program in bin/, so that its folder (the first work folder) is the test's.
  std::string CopyProgram() { return testsupport::CopyProgramInto(Root() + "bin"); }
};

// Include of a folder that was renamed away: the archiver would write an empty archive and
// exit 0, and the next Copy would upload it over the server's good copy as "newer".
TEST_F(DataSafetyTest, AMissingSourceNeverReplacesTheServersCopy) {
  ASSERT_TRUE(FtpServer().Running());
  Script("docs.txt", "Include " + Root() + "data/docs\nPack\nCopy ftp://tester:secret@" +
                         FtpServer().Host() + "/store\n");
  EXPECT_EQ(RunScript("docs.txt"), "");
  const std::string good = ReadBytes(Served() + "store/docs.7z");
  ASSERT_FALSE(good.empty());
  EXPECT_EQ(good, ReadBytes(Archive("docs.7z")));

  fs::rename(Root() + "data/docs", Root() + "data/documents");
  const std::string console = RunScript("docs.txt");
  EXPECT_NE(console.find("Warning: Include '" + Root() + "data/docs' does not exist."),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("docs.7z' holds no file and is removed."), std::string::npos);
  EXPECT_NE(console.find("docs.7z' was not made: it is not uploaded."), std::string::npos);
  EXPECT_NE(console.find("docs.7z' exit code is '1'!"), std::string::npos) << console;
  // The Pack failed, and so did the Copy, as a Copy to a folder would.
  EXPECT_NE(console.find("Finished with 2 failures and 1 warning;"), std::string::npos) << console;
  // The second run's folder held nothing else and is gone; the first run's archive stays.
  ASSERT_EQ(BackupFolders().size(), 1u);
  EXPECT_EQ(ReadBytes(Archive("docs.7z")), good);
  EXPECT_EQ(ReadBytes(Served() + "store/docs.7z"), good);
}

// A name beginning with "-" or "@" is a file, never a switch or a list file ("-sdel" would
// delete the sources); an argument with a double quote would split into several words; an
// empty argument stays an empty word that the archiver refuses.
TEST_F(DataSafetyTest, ArgumentsNeverBecomeArchiverSwitches) {
  WriteBytes(Root() + "-sdel", "dash\n");
  WriteBytes(Root() + "@list", "at\n");
  WriteBytes(Root() + "list", "data/top.txt\n");
  Script("main.txt", "Use names.txt\nUse quotes.txt\nUse empty.txt\n");
  Script("names.txt", "Include -sdel\nInclude @list\nPack\n");
  Script("quotes.txt", "Include -sdel\nInclude a\"b\nExclude x\"y\nPack\n");
  Script("empty.txt", "Include\nPack\n");
  const std::string console = RunScript("main.txt");
  EXPECT_EQ(Listing(Archive("names.7z")), (std::set<std::string>{"-sdel", "@list"}));
  EXPECT_TRUE(fs::exists(Root() + "-sdel"));
  EXPECT_TRUE(fs::exists(Root() + "data/top.txt"));
  // A refused argument refuses its Pack: the archive would not hold what the script names.
  EXPECT_NE(console.find("Warning: Include argument 'a\"b' holds a double quote and is not used."),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("Warning: Exclude argument 'x\"y' holds a double quote"),
            std::string::npos);
  EXPECT_NE(console.find("quotes.7z' is not packed: an Include or Exclude line of its script "
                         "could not be used."),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Archive("quotes.7z")));
  // The archiver refuses the empty name instead of packing the whole work folder.
  EXPECT_NE(console.find("empty.7z' exit code is '"), std::string::npos);
  EXPECT_FALSE(fs::exists(Archive("empty.7z")));
  EXPECT_NE(LogText().find("Empty file path"), std::string::npos);

  // Without an output folder the archive name is relative to the work folder: a script named
  // "-x.txt" gives the archive "./-x.7z".
  Script("nofolder.txt", "Use -x.txt\n");
  Script("-x.txt", "Include data/top.txt\nPack\n");
  testsupport::RunProgram(Root(), "-Input=" + Root() + "nofolder.txt");
  EXPECT_EQ(Listing(Root() + "-x.7z"), (std::set<std::string>{"data/top.txt"}));
}

// A name without wildcards means that one file or folder, not every entry of that name below
// its parent; a Pack whose Include or Exclude lines could not all be used makes no archive,
// where it would otherwise pack other files (without Includes, the whole work folder).
TEST_F(DataSafetyTest, APackHoldsWhatItsScriptNamesAndNothingElse) {
  for (const char* name : {"pick/data/a.txt", "pick/other/data/secret.txt",
                           "pick/x/y/data/deep.txt", "pick/x/y/a.txt"}) {
    fs::create_directories(fs::path(Root() + name).parent_path());
    WriteBytes(Root() + name, "x\n");
  }
  Script("main.txt", "Use absolute.txt\nUse relative.txt\nUse file.txt\nUse dropped.txt\n");
  Script("absolute.txt", "Include " + Root() + "pick/data\nPack\n");
  Script("relative.txt", "Include pick/data\nPack\n");
  Script("file.txt", "Include " + Root() + "pick/x/y/a.txt\nPack\n");
  // A UTF-8 script line that is not UTF-8 is dropped.
  Script("dropped.txt", "\xEF\xBB\xBFInclude " + Root() + "pick/data\nInclude " + Root() +
                            "pick/\xE9t\xE9\nPack\n");
  const std::string console = RunScript("main.txt");
  EXPECT_EQ(Listing(Archive("absolute.7z")), (std::set<std::string>{"data", "data/a.txt"}));
  EXPECT_EQ(Listing(Archive("relative.7z")),
            (std::set<std::string>{"pick/data", "pick/data/a.txt"}));
  EXPECT_EQ(Listing(Archive("file.7z")), (std::set<std::string>{"a.txt"}));
  EXPECT_NE(console.find("dropped.7z' is not packed: an Include or Exclude line of its script "
                         "could not be used."),
            std::string::npos)
      << console;
  EXPECT_FALSE(fs::exists(Archive("dropped.7z")));
  EXPECT_NE(console.find("Error: Finished with 1 failure and 1 warning"), std::string::npos);
}

// Two runs started in the same second get the same dated name: creating the folder is the test,
// so each run gets a folder of its own.
TEST_F(DataSafetyTest, TwoRunsAtOnceNeverShareABackupFolder) {
  Script("a.txt", "Include " + Root() + "data/top.txt\nPack\n");
  Script("b.txt", "Include " + Root() + "data/docs/a.txt\nPack\n");
  for (int round = 0; round < 3; ++round) {
    testsupport::BackgroundProgram a(Root(), "-Output=" + Out() + " -Input=" + Root() + "a.txt");
    testsupport::BackgroundProgram b(Root(), "-Output=" + Out() + " -Input=" + Root() + "b.txt");
    ASSERT_TRUE(a.Started() && b.Started());
    a.Finish();
    b.Finish();
    EXPECT_EQ(a.ExitCode(), 0);
    EXPECT_EQ(b.ExitCode(), 0);
  }
  const auto folders = BackupFolders();
  ASSERT_EQ(folders.size(), 6u);
  for (const std::string& folder : folders) {
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1)
        << folder;
  }

  // Any other reason why the folder cannot be made is reported, and the script is not run.
  Script("c.txt", "Bogus\n");
  const std::string console =
      Run("-Output=" + Root() + "data/top.txt/out/ -Input=" + Root() + "c.txt");
  EXPECT_NE(console.find("I/O Error: "), std::string::npos) << console;
  EXPECT_NE(console.find("Warning: Script '" + Root() + "c.txt' is not run"), std::string::npos);
  EXPECT_EQ(console.find("BOGUS"), std::string::npos);
}

// A Password line that cannot be applied never leads to an unencrypted archive.
TEST_F(DataSafetyTest, ARequestedPasswordIsNeverDropped) {
  // A line in a UTF-8 script that is not UTF-8: the line is skipped by its number, and Packs
  // wait for a valid Password line.
  Script("bad.txt", "\xEF\xBB\xBFInclude " + Root() + "data/top.txt\nPassword s\xE9" "cret\nPack\n" +
                        "Password good-one\nInclude " + Root() + "data/top.txt\nPack\n");
  std::string console = RunScript("bad.txt");
  EXPECT_NE(console.find("Warning: Line '2' of '" + Root() + "bad.txt' is not valid UTF-8"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("is not packed: the password of its script could not be used."),
            std::string::npos);
  EXPECT_EQ(console.find("cret"), std::string::npos);
  EXPECT_EQ(CountOf(LogText(), "ExitCode: "), 1);  // only the second Pack ran
  EXPECT_FALSE(ArchiveIsGood(Archive("bad.7z"), ""));
  EXPECT_TRUE(ArchiveIsGood(Archive("bad.7z"), "good-one"));

  // A password with a line break (the archiver would read up to it) is refused.
  Script("lf.txt", "Password %QUORVEL_TEST_PW%\nInclude " + Root() + "data/top.txt\nPack\n");
  {
    const testsupport::ScopedEnvironment password(
        std::vector<std::pair<std::string, std::string>>{{"QUORVEL_TEST_PW", "first\nsecond"}});
    console = RunScript("lf.txt");
  }
  EXPECT_NE(console.find("holds a line break and is not used"), std::string::npos) << console;
  EXPECT_EQ(console.find("first"), std::string::npos);
  EXPECT_FALSE(fs::exists(Archive("lf.7z")));

  // A reference that nothing resolves is named (never a value) and used as written.
  Script("ref.txt", "Password %QUORVEL_TEST_NONE%\nInclude " + Root() + "data/top.txt\nPack\n");
  console = RunScript("ref.txt");
  EXPECT_NE(console.find("holds a reference '%QUORVEL_TEST_NONE%' that no named value"),
            std::string::npos)
      << console;
  EXPECT_TRUE(ArchiveIsGood(Archive("ref.7z"), "%QUORVEL_TEST_NONE%"));
  EXPECT_FALSE(ArchiveIsGood(Archive("ref.7z"), ""));

  // A reference inside a named value's text is part of that value: it is not shown.
  fs::create_directories(UserData());
  WriteBytes(UserData() + "Environment.ini", "[Environment]\nPw=Sum%mer7%2024\n");
  Script("named.txt", "Password %Pw%\nInclude " + Root() + "data/top.txt\nPack\n");
  console = RunScript("named.txt");
  EXPECT_NE(console.find("holds a reference that no named value"), std::string::npos) << console;
  EXPECT_EQ(console.find("mer7"), std::string::npos);
  EXPECT_TRUE(ArchiveIsGood(Archive("named.7z"), "Sum%mer7%2024"));
}

// A password is used as written, with a blank, tab or no-break space at its end too; such an
// end and a Password line without a password (encryption off from there on) are easy to miss,
// so each is named, never showing the password.
TEST_F(DataSafetyTest, PasswordsAreUsedAsWrittenAndOddOnesAreNamed) {
  const std::string script = "'" + Root() + "p.txt'";
  const std::string ends = "Warning: The password in " + script +
                           " ends with a blank, tab or no-break space; it is used as written";
  const std::string none = "Warning: A Password line in " + script +
                           " has no password: the archives the script packs from here on are "
                           "not encrypted.\n";
  struct Case {
    std::string lines;     // the Password lines of the script
    std::string password;  // that opens the archive
    std::string warning;   // the start of the one warning
  } cases[] = {
      {"Password Kq7 \n", "Kq7 ", ends},
      {"Password Kq7\t\n", "Kq7\t", ends},
      {"Password Kq7\xC2\xA0\n", "Kq7\xC2\xA0", ends},
      {"Password   \n", "  ", ends},
      {"Password Kq7\nPassword\n", "", none},
      {"Password Kq7\nPassword \n", "", none},
      {"Password\n", "", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    Script("p.txt", c.lines + "Include " + Root() + "data/top.txt\nPack\n");
    const std::string console = RunScript("p.txt");
    // The warning and the closing line; where the code page is not UTF-8 (Windows), a password
    // beyond ASCII in a script without a byte-order mark is named as well.
    const bool guessed = testsupport::OnWindows() && c.lines.find('\xC2') != std::string::npos;
    EXPECT_EQ(CountOf(console, "Warning: "), guessed ? 3 : 2) << console;
    EXPECT_NE(console.find(c.warning), std::string::npos) << console;
    EXPECT_EQ(CountOf(console + LogText(), "Kq7"), 0) << console;
    const std::string archive = Archive("p.7z");
    if (c.password.empty()) {
      EXPECT_TRUE(ArchiveIsGood(archive, "")) << "not encrypted";
    } else {
      EXPECT_FALSE(ArchiveIsGood(archive, "Kq7"));
      // 7-Zip for Windows reads its command line in the system's code page.
      if (c.password.find('\xC2') == std::string::npos || !testsupport::OnWindows()) {
        EXPECT_TRUE(ArchiveIsGood(archive, c.password));
      }
    }
  }
}

// A password beyond ASCII opens its archive as the script writes it, whatever the code pages of
// the system and its console (the archiver read its input in the console's code page and made
// an archive that only a garbled password opened). An archiver whose version does not read its
// input in the charset it is told packs nothing with such a password.
TEST_F(DataSafetyTest, PasswordsBeyondAsciiOpenTheirArchives) {
  const std::string password = "P\xC3\xA4ssw\xC3\xB6rd\xE2\x82\xAC";  // in UTF-8
  const std::string inCodePage = Utf8ToAnsi(password);  // as the test hands it to 7z
  if (inCodePage.empty() || inCodePage.find('?') != std::string::npos) {
    GTEST_SKIP() << "the code page " << AnsiCodePage() << " lacks the password's characters";
  }
  Script("u.txt", "\xEF\xBB\xBFPassword " + password + "\nInclude " + Root() +
                      "data/top.txt\nPack\n");
  EXPECT_EQ(RunScript("u.txt"), "");
  EXPECT_TRUE(ArchiveIsGood(Archive("u.7z"), inCodePage));
  EXPECT_FALSE(ArchiveIsGood(Archive("u.7z"), "P?ssw?rd?"));
  EXPECT_EQ(CountOf(LogText(), "\xC3\xB6rd"), 0);

  if (testsupport::OnWindows()) return;  // the older archiver below is a shell script
  const std::string real = ReadBytes("/usr/bin/7z").empty() ? "7z" : "/usr/bin/7z";
  fs::create_directories(Root() + "old");
  WriteBytes(Root() + "old/7z",
             "#!/bin/sh\necho '7-Zip [64] 16.02 : Copyright (c) 1999-2016 Igor Pavlov : "
             "2016-05-21'\nexec " + real + " \"$@\"\n");
  fs::permissions(Root() + "old/7z", fs::perms::owner_all);
  const testsupport::ScopedArchiverFolder archiver(UserData(), Root() + "old/");
  Script("v.txt", "\xEF\xBB\xBFPassword " + password + "\nInclude " + Root() +
                      "data/top.txt\nPack\n");
  int code = -1;
  const std::string console = testsupport::RunProgram(
      Root(), "-Output=" + Out() + " -Input=" + Root() + "v.txt -ExitCode", "", "",
      QUORVEL_EXE, &code);
  EXPECT_EQ(code, 1) << console;
  EXPECT_NE(console.find("v.7z' is not packed: its password holds characters beyond ASCII, which "
                         "7-Zip '16.02' may read otherwise than written; 7-Zip '26.00' or later"),
            std::string::npos)
      << console;
  for (const std::string& folder : BackupFolders()) EXPECT_FALSE(fs::exists(folder + "v.7z"));
}

// A relative output folder and Copy target mean one place: beside the program (the work
// folder), whatever the current folder.
TEST_F(DataSafetyTest, RelativeFoldersMeanOnePlace) {
  const std::string exe = CopyProgram();
  fs::create_directories(Root() + "bin/store");
  fs::create_directories(Root() + "elsewhere");
  Script("r.txt", "Include " + Root() + "data/top.txt\nPack\nCopy store/\n");
  const std::string console = testsupport::RunProgram(
      Root() + "elsewhere/", "-Log=Debug -Output=backup -Input=" + Root() + "r.txt", "", "", exe);
  EXPECT_EQ(console, "");
  ASSERT_TRUE(fs::exists(Root() + "bin/backup"));
  const auto backup = *fs::directory_iterator(Root() + "bin/backup");
  EXPECT_TRUE(fs::exists(backup.path() / "r.7z"));
  EXPECT_EQ(ReadBytes(Root() + "bin/store/r.7z"), ReadBytes((backup.path() / "r.7z").string()));
  EXPECT_FALSE(fs::exists(Root() + "elsewhere/backup"));
  const std::string name = testsupport::ProgramName();
  const std::string log = testsupport::LogText(Root() + "elsewhere/config/Quorvel/" + name +
                                               "/Log/" + name + ".log");
  const std::string sep = testsupport::Sep();
  EXPECT_NE(log.find("\tI\tBackupDir: " + Root() + "bin" + sep + "backup" + sep),
            std::string::npos)
      << log;

  // Without an output folder the archive is made there too, and taken from there: the Pack
  // failed (its temporary archive left behind), and the Copy looked in the current folder.
  // The run says where the archive goes.
  Script("n.txt", "Include " + Root() + "data/top.txt\nPack\nCopy store/\n");
  int code = -1;
  const std::string plain = testsupport::RunProgram(
      Root() + "elsewhere/", "-ExitCode -Input=" + Root() + "n.txt", "", "", exe, &code);
  EXPECT_EQ(code, 3) << plain;
  EXPECT_EQ(plain.rfind("Warning: Script '" + Root() + "n.txt' runs without an output folder: its "
                        "archives are packed into '" + Root() + "bin" + sep + "'.\n", 0),
            0u)
      << plain;
  EXPECT_EQ(Listing(Root() + "bin/n.7z"), std::set<std::string>{"top.txt"});
  EXPECT_EQ(ReadBytes(Root() + "bin/store/n.7z"), ReadBytes(Root() + "bin/n.7z"));
  for (const std::string folder : {"bin", "elsewhere"}) {
    for (const auto& e : fs::directory_iterator(Root() + folder)) {
      EXPECT_EQ(e.path().filename().string().find(".quorvel-"), std::string::npos) << e.path();
    }
  }
}

// A Pack without Include packs the work folder, and the output folder lies inside it: the
// archives of earlier runs must not be packed into each new one.
TEST_F(DataSafetyTest, APackNeverPacksTheOutputFolderIntoItself) {
  fs::create_directories(Root() + "work/keep/backup");
  WriteBytes(Root() + "work/payload.bin", std::string(20000, 'p'));
  WriteBytes(Root() + "work/keep/backup/notes.txt", "a folder of the same name deeper down\n");
  Script("work/main.txt", "Use pack.txt\n");
  Script("work/pack.txt", "Compression 0\nPack\n");
  uintmax_t first = 0;
  for (int run = 0; run < 10; ++run) {
    Run("-Output=" + Root() + "work/backup/ -Input=" + Root() + "work/main.txt");
  }
  std::vector<std::string> archives;
  for (const auto& folder : fs::directory_iterator(Root() + "work/backup")) {
    archives.push_back((folder.path() / "pack.7z").string());
  }
  std::sort(archives.begin(), archives.end());
  ASSERT_EQ(archives.size(), 10u);
  first = fs::file_size(archives.front());
  EXPECT_LT(fs::file_size(archives.back()), first + 1000);
  const std::set<std::string> names = Listing(archives.back());
  EXPECT_EQ(names.count("payload.bin"), 1u);
  EXPECT_EQ(names.count("keep/backup/notes.txt"), 1u);  // anchored to the one folder
  for (const std::string& name : names) EXPECT_NE(name.rfind("backup", 0), 0u) << name;
}

// Under cron the locale is often "C", whose charset is ASCII: the letters of a UTF-8 script
// must not become "?", which the archiver reads as a wildcard. On Windows the system's code page
// decides (windows-1252 under Wine): a name it cannot hold is skipped with a warning, never
// turned into "?".
TEST_F(DataSafetyTest, TheCLocaleDoesNotMangleNames) {
  using testsupport::Utf8Path;
  fs::create_directories(Utf8Path(Root() + "Gr\xC3\xB6\xC3\x9F" "e"));
  fs::create_directories(Utf8Path(Root() + "Gr\xC3\xBC\xC3\x9F" "e"));
  WriteBytes(Utf8Path(Root() + "Gr\xC3\xB6\xC3\x9F" "e/\xC3\x9C" "bersicht.txt"), "size\n");
  WriteBytes(Utf8Path(Root() + "Gr\xC3\xBC\xC3\x9F" "e/\xC3\x9C" "bersicht.txt"), "greetings\n");
  Script("main.txt", "Use c.txt\n");
  // "\xCE\xA9" is a Greek capital omega.
  Script("c.txt", "\xEF\xBB\xBFInclude Gr\xC3\xB6\xC3\x9F" "e/\xC3\x9C" "bersicht.txt\n"
                  "Include Gr\xCE\xA9\xC3\x9F" "e/\xC3\x9C" "bersicht.txt\nPack\n");
  const std::string args = "-Output=" + Out() + " -Input=" + Root() + "main.txt";
  std::string console;
  if (testsupport::OnWindows()) {
    console = testsupport::RunProgram(Root(), args);
  } else {
    console = testsupport::RunProgram(Root(), args, "",
                                      "env -i PATH=\"$PATH\" HOME=\"$HOME\" "
                                      "XDG_CONFIG_HOME=\"$XDG_CONFIG_HOME\" TMPDIR=\"$TMPDIR\"");
  }
  EXPECT_EQ(console.find('?'), std::string::npos) << console;
  if (testsupport::OnWindows() && platform::LocaleCharset() != "CP65001") {
    // The line is skipped, and with it the Pack: its archive would miss what the line names.
    EXPECT_NE(console.find("Warning: Line '2' of 'c.txt' holds characters that the system's code "
                           "page cannot hold and is skipped."),
              std::string::npos)
        << console;
    EXPECT_NE(console.find("c.7z' is not packed: an Include or Exclude line of its script could "
                           "not be used."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(Archive("c.7z")));
    return;
  }
  EXPECT_NE(console.find("Warning: Include 'Gr\xCE\xA9\xC3\x9F" "e/\xC3\x9C" "bersicht.txt' does not "
                         "exist"),
            std::string::npos)
      << console;
  EXPECT_EQ(Listing(Archive("c.7z")),
            (std::set<std::string>{"Gr\xC3\xB6\xC3\x9F" "e/\xC3\x9C" "bersicht.txt"}));
}

}  // namespace
