/*
 * Google Test cases for the path texts, file and folder operations, whole-file reads and writes,
 * listings and project information. Each test builds its files in a ScopedTempDir, calls the
 * operations, and compares results, file bytes and file times. Tests that change process-wide
 * state (WorkFolder(), ProgramTempFolder(), environment variables) restore it, because other tests
 * read the same globals. Reported failures are checked by capturing stdout around the failing
 * calls, so these tests rely on the installed I/O report writing there. Platform differences get
 * separate case tables or a skip.
 */
#include "files/uFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "data/uProjectInfo.h"
#include "platform/Dir.h"
#include "platform/Environment.h"

namespace {

using testsupport::CodeText;
using testsupport::CountOf;
using testsupport::ReadBytes;
using testsupport::ScopedTempDir;
using testsupport::Sep;
using testsupport::WriteBytes;

// Sets WorkFolder() for one test.
class WorkFolderScope {
 public:
  // Saves the current work folder before replacing it. The destructor can then put it back even
  // when an ASSERT ends the test early.
  explicit WorkFolderScope(const std::string& folder) : saved_(WorkFolder()) {
    WorkFolder() = folder;
  }
  ~WorkFolderScope() { WorkFolder() = saved_; }

 private:
  std::string saved_;
};

// Checks the folders that start-up made for the test program. The temporary folder holds the
// internal name after a separator. On POSIX a "-" and the user id follow it; on Windows a
// separator follows it.
TEST(Paths, FoldersOfTheProgram) {
  const std::string internal = ProjectInfo(piInternalName);
  EXPECT_EQ(internal, "quorvel_tests");
  const std::string sep = testsupport::Sep();
  EXPECT_EQ(ProgramTempFolder().back(), sep[0]);
  // The user id tells users apart in a shared temporary folder; Windows gives each their own.
  const std::string temp = sep + "_quorvel_tests" + (testsupport::OnWindows() ? sep : "-");
  EXPECT_NE(ProgramTempFolder().find(temp), std::string::npos);
  EXPECT_TRUE(DirExists(ProgramTempFolder()));
  EXPECT_TRUE(DirExists(UserDataFolder()));
  // 23 is the length of the expected tail: three separators, 7 characters of company name and 13
  // of internal name.
  EXPECT_EQ(UserDataFolder().substr(UserDataFolder().size() - 23),
            sep + "Quorvel" + sep + "quorvel_tests" + sep);
  EXPECT_EQ(MainLogFileName(), UserDataFolder() + "Log" + sep + "quorvel_tests.log");
  EXPECT_EQ(platform::FormOfPath(WorkFolder()), platform::PathForm::Complete);
  EXPECT_EQ(WorkFolder().back(), sep[0]);
}

// Sets or removes environment variables for one test.
class EnvScope {
 public:
  // Records, before each change, whether the variable existed and its value. A null value removes
  // the variable. Setting one name twice records two entries.
  void Set(const std::string& name, const char* value) {
    std::string old;
    saved_.push_back({name, platform::GetEnv(name, old), old});
    if (value == nullptr)
      platform::UnsetEnv(name);
    else
      platform::SetEnv(name, value);
  }
  ~EnvScope() {
    // Restores in reverse order, so a name set twice ends with the value saved first, which is its
    // state before the test.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->existed)
        platform::SetEnv(it->name, it->value);
      else
        platform::UnsetEnv(it->name);
    }
  }

 private:
  struct Saved {
    std::string name;
    // Whether the variable was set before the change; when false, value is not used and the
    // variable is removed again.
    bool existed;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// On POSIX, an unset or empty TMPDIR falls back to /tmp, and a trailing separator is dropped.
// AppDataFolder() takes XDG_CONFIG_HOME when set, else HOME plus "/.config". The Windows branch
// checks the same fallbacks for TEMP and APPDATA, then returns.
TEST(Paths, SystemFolders) {
  EnvScope env;
  if (testsupport::OnWindows()) {
    env.Set("TEMP", "");
    EXPECT_TRUE(platform::SystemTempFolder().ends_with("\\Temp")) << platform::SystemTempFolder();
    env.Set("TEMP", "C:\\T\\");
    EXPECT_EQ(platform::SystemTempFolder(), "C:\\T");
    env.Set("APPDATA", nullptr);
    EXPECT_TRUE(platform::AppDataFolder().ends_with("\\Application Data"));
    env.Set("APPDATA", "C:\\A");
    EXPECT_EQ(platform::AppDataFolder(), "C:\\A");
    return;
  }
  env.Set("TMPDIR", nullptr);
  EXPECT_EQ(platform::SystemTempFolder(), "/tmp");
  env.Set("TMPDIR", "");
  EXPECT_EQ(platform::SystemTempFolder(), "/tmp");
  env.Set("TMPDIR", "/var/t/");
  EXPECT_EQ(platform::SystemTempFolder(), "/var/t");
  env.Set("XDG_CONFIG_HOME", nullptr);
  env.Set("HOME", "/home/u");
  EXPECT_EQ(platform::AppDataFolder(), "/home/u/.config");
  env.Set("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(platform::AppDataFolder(), "/cfg");
}

TEST(Paths, PrivateTempFolder) {
  ScopedTempDir dir;
  uint32_t error = 0;
  // The first call creates the folder; the second accepts the folder that now exists with
  // owner-only access. error receives the code of a failure.
  EXPECT_TRUE(platform::PreparePrivateFolder(dir.Path("p/"), error));
  EXPECT_TRUE(platform::PreparePrivateFolder(dir.Path("p/"), error));  // exists and fits
  if (testsupport::OnWindows()) {
    WriteBytes(dir.Path("file"), "");
    // On Windows only a plain file in the folder's place is refused; the skip ends the test there.
    EXPECT_FALSE(platform::PreparePrivateFolder(dir.Path("file"), error));
    GTEST_SKIP() << "Windows gives each user a temporary folder of their own; permissions and "
                    "links of a shared one are not checked there";
  }
  // Read access for others makes an existing folder no longer private, so it is refused.
  std::filesystem::permissions(dir.Path("p"), std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  EXPECT_FALSE(platform::PreparePrivateFolder(dir.Path("p/"), error));
  // The link is made before its target exists. The target is then given owner-only access, so only
  // the link itself can be the reason for refusal.
  std::filesystem::create_directory_symlink(dir.Path("q"), dir.Path("link"));
  std::filesystem::create_directory(dir.Path("q"));
  std::filesystem::permissions(dir.Path("q"), std::filesystem::perms::owner_all);
  EXPECT_FALSE(platform::PreparePrivateFolder(dir.Path("link/"), error));
  WriteBytes(dir.Path("file"), "");
  // A file named as a folder, with a trailing separator, is refused too.
  EXPECT_FALSE(platform::PreparePrivateFolder(dir.Path("file/"), error));
}

TEST(Paths, CompletePath) {
  const bool windows = testsupport::OnWindows();
  WorkFolderScope work(windows ? "C:\\Tools\\" : "/tools/");
  // Set for the expansion cases and removed at the end. EXPECT failures do not return early, so
  // the removal always runs.
  platform::SetEnv("QUORVEL_TEST_T", windows ? "C:\\T" : "/T");
  struct Case {
    std::string path, expected;
  };
  // An empty path yields the work folder. An unknown reference stays as written, and the path is
  // then relative, so it is completed. ".." is kept, because nothing is normalised.
  const std::vector<Case> posix = {
      {"weekly.txt", "/tools/weekly.txt"},
      {"/data/x.txt", "/data/x.txt"},
      {"", "/tools/"},
      {"%QUORVEL_TEST_T%/x", "/T/x"},
      {"%QUORVEL_TEST_MISSING%/x", "/tools/%QUORVEL_TEST_MISSING%/x"},
      {"../up", "/tools/../up"},
  };
  // Drive letters and network paths are complete; a leading separator takes the work
  // folder's drive.
  const std::vector<Case> win32 = {
      {"weekly.txt", "C:\\Tools\\weekly.txt"},
      {"\\data\\x.txt", "C:\\data\\x.txt"},
      {"\\\\server\\share\\x", "\\\\server\\share\\x"},
      {"D:x", "D:x"},
      {"D:\\y", "D:\\y"},
      {"", "C:\\Tools\\"},
      {"%QUORVEL_TEST_T%\\x", "C:\\T\\x"},
      {"..\\up", "C:\\Tools\\..\\up"},
  };
  for (const Case& c : windows ? win32 : posix) {
    EXPECT_EQ(CompletePath(c.path), c.expected) << c.path;
  }
  platform::UnsetEnv("QUORVEL_TEST_T");
}

// Names match case-sensitively, and the first of two "A" pairs wins. A pair with an empty value
// leaves its reference as written. An unmatched "%" stays, and in "%C%B%" the closing "%" of the
// unresolved "%C%" opens "%B%", giving "%Cx".
TEST(Paths, ReplaceEnv) {
  const TStringPairs pairs = {
      {"output", "D:\\backup\\"}, {"A", "1"}, {"A", "2"}, {"B", "x"}, {"E", ""}, {"R", "%B%"}};
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"%output%weekly", "D:\\backup\\weekly"},
      {"%Output%", "%Output%"},
      {"%A%", "1"},
      {"%C%B%", "%Cx"},
      {"%%", "%%"},
      {"50%", "50%"},
      {"a%b", "a%b"},
      {"%A%%A%", "11"},
      {"%E%", "%E%"},
      {"%R%", "%B%"},  // a value is never expanded again
      {"x%A", "x%A"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceEnv(c.text, pairs), c.expected) << c.text;
  platform::SetEnv("QUORVEL_TEST_V", "v");
  // With no pairs given, the process environment is used.
  EXPECT_EQ(ReplaceEnv("<%QUORVEL_TEST_V%>"), "<v>");
  // Once pairs are given, the environment is not consulted, so a set variable stays unexpanded.
  EXPECT_EQ(ReplaceEnv("%QUORVEL_TEST_V%", {{"other", "o"}}), "%QUORVEL_TEST_V%");
  platform::UnsetEnv("QUORVEL_TEST_V");
}

TEST(Paths, NameParts) {
  struct Case {
    std::string name, withoutExt, ext, path, fileName;
  };
  // On POSIX a backslash is an ordinary character, so "dir\f.txt" has no path. A name that is only
  // an extension, such as ".txt", keeps it as its extension.
  const std::vector<Case> posix = {
      {"/a.b/c", "/a.b/c", "", "/a.b/", "c"},
      {"x.tar.gz", "x.tar", ".gz", "", "x.tar.gz"},
      {"/d/.txt", "/d/", ".txt", "/d/", ".txt"},
      {"dir\\f.txt", "dir\\f", ".txt", "dir\\", "dir\\f.txt"},
      {"ftp/dir/", "ftp/dir/", "", "ftp/dir/", ""},
      {"C:x.7z", "C:x", ".7z", "", "C:x.7z"},
  };
  // ExtractPath takes both separators everywhere (it also splits FTP paths). Windows' file
  // functions take "/" as well, so a script "sub/used.txt" packs into "used.7z".
  const std::vector<Case> win32 = {
      {"C:\\a.b\\c", "C:\\a.b\\c", "", "C:\\a.b\\", "c"},
      {"x.tar.gz", "x.tar", ".gz", "", "x.tar.gz"},
      {"C:\\d\\.txt", "C:\\d\\", ".txt", "C:\\d\\", ".txt"},
      {"dir/f.txt", "dir/f", ".txt", "dir/", "f.txt"},
      {"sub/a.b\\used.txt", "sub/a.b\\used", ".txt", "sub/a.b\\", "used.txt"},
      {"a.b/c", "a.b/c", "", "a.b/", "c"},
      {"ftp/dir/", "ftp/dir/", "", "ftp/dir/", ""},
      {"C:x.7z", "C:x", ".7z", "", "x.7z"},
  };
  // Each case checks the four name parts together, so a change to one split rule shows up against
  // the others.
  for (const Case& c : testsupport::OnWindows() ? win32 : posix) {
    EXPECT_EQ(DelFileExt(c.name), c.withoutExt) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(ExtractPath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.fileName) << c.name;
  }
}

TEST(Paths, SplitCommandLine) {
  // The first part is taken without its quotes, even though it contains spaces. count limits how
  // many parts are returned.
  EXPECT_EQ(SplitCommandLine("\"C:\\Program Files\\Q\\Q.exe\" -Input=x", 1),
            TArrayOfString{"C:\\Program Files\\Q\\Q.exe"});
  EXPECT_EQ(SplitCommandLine("  prog -a", 2), (TArrayOfString{"prog", "-a"}));
  // An empty command line still gives one empty part.
  EXPECT_EQ(SplitCommandLine("", 1), TArrayOfString{""});
}

TEST(FileOperations, CopyRenameDelete) {
  ScopedTempDir dir;
  const std::string a = dir.Path("a.txt"), b = dir.Path("b.txt");
  WriteBytes(a, "new");
  WriteBytes(b, "old");
  // The target is made read-only to show that FileCopy replaces such a file.
  std::filesystem::permissions(b, std::filesystem::perms::owner_read);
  ASSERT_TRUE(SetFileModified(a, 132000000000000000LL));
  EXPECT_TRUE(FileCopy(a, b, false));  // a read-only target is replaced
  EXPECT_EQ(ReadBytes(b), "new");
  // The copy keeps the source's modification time.
  EXPECT_EQ(GetFileModified(b), 132000000000000000LL);
  testing::internal::CaptureStdout();
  // failIfExists makes the copy fail, because b exists; the next call fails on a missing source.
  // Each failure prints one "Error: " block, which the count of 2 checks.
  EXPECT_FALSE(FileCopy(a, b, true));
  EXPECT_FALSE(FileCopy(dir.Path("none"), b, false));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(
      out.find("Error: " + CodeText(17, 80) + "\nDuring copying file \n" + a + "\nto\n" + b + "\n"),
      std::string::npos);
  EXPECT_EQ(CountOf(out, "Error: "), 2);

  WriteBytes(a, "moved");
  EXPECT_TRUE(FileRename(a, b));
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(ReadBytes(b), "moved");
  EXPECT_TRUE(FileDelete(b));
  testing::internal::CaptureStdout();
  EXPECT_FALSE(FileDelete(b));
  EXPECT_FALSE(FileRename(a, b));
  out = testing::internal::GetCapturedStdout();
  // The two reports differ in form. FileDelete prints one "I/O Error:" line with the name.
  // FileRename prints "Error:" followed by both names on their own lines.
  EXPECT_EQ(out, "I/O Error: " + CodeText(2, 2) + ": " + b + "\n" + "Error: " + CodeText(2, 2) +
                     "\n" + a + "\n" + b + "\n");
}

TEST(FileOperations, CreateFolders) {
  ScopedTempDir dir;
  testing::internal::CaptureStdout();
  // An empty name fails without any report; the only captured line is for q.
  EXPECT_FALSE(DirCreate(""));
  const std::string sep = testsupport::Sep();
  const std::string q = dir.Path("p") + sep + "q" + sep;
  // DirCreate makes no missing parent levels, so it fails and reports.
  EXPECT_FALSE(DirCreate(q));
  // DirCreatePath makes p, q and r in one call.
  EXPECT_TRUE(DirCreatePath(q + "r" + sep));
  // A folder that already exists counts as success.
  EXPECT_TRUE(DirCreate(q));  // exists
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "I/O Error: " + CodeText(2, 3) + ": " + q + "\n");
  EXPECT_TRUE(DirExists(q + "r"));
}

TEST(FileOperations, UniqueNames) {
  ScopedTempDir dir;
  // The trailing separator marks the name as a folder, so the suffix goes before that separator.
  std::string folder = dir.Path("2024-03-05_14_07_09") + testsupport::Sep();
  std::filesystem::create_directory(folder);
  // A file with the suffixed name does not block the folder name, so "_0001" is still chosen.
  WriteBytes(dir.Path("2024-03-05_14_07_09_0001"), "a file does not count for a folder");
  EXPECT_TRUE(MakeUniqueName(folder));
  EXPECT_EQ(folder, dir.Path("2024-03-05_14_07_09_0001") + testsupport::Sep());

  std::string file = dir.Path("report.txt");
  EXPECT_TRUE(MakeUniqueName(file));
  EXPECT_EQ(file, dir.Path("report.txt"));
  WriteBytes(file, "");
  std::filesystem::create_directory(dir.Path("report_0001.txt"));
  EXPECT_TRUE(MakeUniqueName(file));
  // Likewise a folder does not block a file name; the suffix goes before the extension.
  EXPECT_EQ(file, dir.Path("report_0001.txt"));  // a folder does not count for a file

  std::string empty;
  // An empty name fails.
  EXPECT_FALSE(MakeUniqueName(empty));

  std::string dated = dir.Path(".txt");
  EXPECT_TRUE(DateTimeName(dated));
  const std::string name = ExtractFileName(dated);
  // 23 characters: 10 for the date, a space, 8 for the time with "_" in place of ":", and the 4 of
  // ".txt". The space sits at index 10 and the extension starts at index 19.
  ASSERT_EQ(name.size(), 23u) << name;  // 2024-03-05 14_07_09.txt
  EXPECT_EQ(name.find(':'), std::string::npos);
  EXPECT_EQ(name.substr(10, 1), " ");
  EXPECT_EQ(name.substr(19), ".txt");
  std::string withBase = dir.Path("report.txt");
  EXPECT_TRUE(DateTimeName(withBase));
  // When a base name is present, the date and time follow it after a space.
  EXPECT_EQ(ExtractFileName(withBase).substr(0, 7), "report ");
}

// Creating is the test: threads racing for one name each get a folder of their own, and the
// missing parent levels are made on the way.
TEST(FileOperations, UniqueFoldersUnderARace) {
  ScopedTempDir dir;
  const std::string wanted = dir.Path("out/new/2024-03-05_14_07_09/");
  // One slot per thread, so each thread writes only its own element and needs no lock.
  std::vector<std::string> made(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < made.size(); ++i) {
    threads.emplace_back([&made, &wanted, i] {
      std::string name = wanted;
      if (CreateUniqueFolder(name)) made[i] = name;
    });
  }
  for (std::thread& t : threads) t.join();
  std::sort(made.begin(), made.end());
  EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
  // After sorting, the plain name comes first and the seventh suffix last. Eight distinct folders
  // therefore used the plain name and "_0001" to "_0007", with none skipped.
  EXPECT_EQ(made[0], wanted);
  EXPECT_EQ(made[7], dir.Path("out/new/2024-03-05_14_07_09_0007/"));

  // A file in the way of a parent level is no name that exists: it is reported.
  WriteBytes(dir.Path("file"), "");
  std::string blocked = dir.Path("file/2024-03-05_14_07_09/");
  testing::internal::CaptureStdout();
  // The parent "file" cannot be created, so no suffix is tried; the failure is reported as an I/O
  // error.
  EXPECT_FALSE(CreateUniqueFolder(blocked));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("I/O Error: "), std::string::npos);
}

TEST(FileOperations, BackupFile) {
  ScopedTempDir dir;
  const std::string name = dir.Path("backup-me.cfg");
  WriteBytes(name, "content");
  BackupFile(name);
  // A missing file yields no copy, so only one matching entry is expected.
  BackupFile(dir.Path("missing.cfg"));
  int count = 0;
  for (const auto& e : std::filesystem::directory_iterator(ProgramTempFolder())) {
    const std::string n = e.path().filename().string();
    // Copies are named after the file's base name followed by a space and a date. The test deletes
    // them, because the temporary folder is shared.
    if (n.rfind("backup-me ", 0) == 0) {
      ++count;
      EXPECT_EQ(ReadBytes(e.path().string()), "content");
      std::filesystem::remove(e.path());
    }
  }
  EXPECT_EQ(count, 1);
}

// A temporary folder that others can read is not used for copies.
TEST(FileOperations, BackupNeedsAPrivateTempFolder) {
  if (testsupport::OnWindows()) {
    GTEST_SKIP() << "Windows gives each user a temporary folder of their own; no permissions of "
                    "a shared one to check";
  }
  ScopedTempDir dir;
  WriteBytes(dir.Path("b.cfg"), "x");
  namespace fs = std::filesystem;
  // A folder of this test in the place of the program's, which parallel tests use.
  const std::string saved = ProgramTempFolder();
  // A folder of this test replaces the program's temporary folder; it is put back by hand at the
  // end.
  ProgramTempFolder() = dir.Path("temp/");
  fs::create_directory(ProgramTempFolder());
  // Read access for others makes the folder fail the private-folder check, so BackupFile reports
  // once and writes nothing.
  fs::permissions(ProgramTempFolder(), fs::perms::owner_all | fs::perms::others_read);
  testing::internal::CaptureStdout();
  BackupFile(dir.Path("b.cfg"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "I/O Error: Error Code 13 - Permission denied: " + ProgramTempFolder() + "\n");
  EXPECT_TRUE(fs::is_empty(ProgramTempFolder()));
  fs::permissions(ProgramTempFolder(), fs::perms::owner_all);
  // Once owner-only access is restored, the same call makes its copy.
  BackupFile(dir.Path("b.cfg"));
  EXPECT_FALSE(fs::is_empty(ProgramTempFolder()));
  ProgramTempFolder() = saved;
}

TEST(WholeFiles, ReadAndWrite) {
  ScopedTempDir dir;
  const std::string name = dir.Path("w.txt");
  EXPECT_TRUE(WriteStringToFile(name, "one", false, fcUTF8));
  // Writing as UTF-8 puts a byte-order mark before the text; reading removes it again.
  EXPECT_EQ(ReadBytes(name), "\xEF\xBB\xBFone");
  std::string data;
  EXPECT_TRUE(ReadStringFromFile(name, data));
  EXPECT_EQ(data, "one");
  // The comparison is against the decoded text, so the mark does not count. A missing file never
  // matches, even against empty text.
  EXPECT_TRUE(SameFileContent(name, "one"));
  EXPECT_FALSE(SameFileContent(name, "onf"));
  EXPECT_FALSE(SameFileContent(dir.Path("missing"), ""));

  // Identical content is not rewritten, whatever the mark: the file keeps its time.
  ASSERT_TRUE(SetFileModified(name, 130000000000000000LL));
  // Different charset, same text: no write happens, so the time and the UTF-8 mark stay.
  EXPECT_TRUE(WriteStringToFile(name, "one", false, fcAnsi));
  EXPECT_EQ(GetFileModified(name), 130000000000000000LL);
  EXPECT_EQ(ReadBytes(name), "\xEF\xBB\xBFone");

  // Appending adds no second mark.
  EXPECT_TRUE(WriteStringToFile(name, "two", true, fcUTF8));
  EXPECT_EQ(ReadBytes(name), "\xEF\xBB\xBFonetwo");
  // New content written as code-page text replaces the file, mark included.
  EXPECT_TRUE(WriteStringToFile(name, "x", false, fcAnsi));
  EXPECT_EQ(ReadBytes(name), "x");

  WriteBytes(name,
             "\xEF\xBB\xBF"
             "bad\xE9");
  // Bytes after a UTF-8 mark that are not valid UTF-8 still read successfully, but as empty text.
  EXPECT_TRUE(ReadStringFromFile(name, data));
  EXPECT_EQ(data, "");
  WriteBytes(name, std::string(200000, 'q'));
  EXPECT_TRUE(SameFileContent(name, std::string(200000, 'q')));
  // With large content, a difference in the very last byte is still found.
  EXPECT_FALSE(SameFileContent(name, std::string(199999, 'q') + "r"));
}

TEST(WholeFiles, SizesAndTimes) {
  ScopedTempDir dir;
  const std::string name = dir.Path("s.bin");
  WriteBytes(name, "12345");
  EXPECT_EQ(FileSizeByName(name), 5);
  testing::internal::CaptureStdout();
  // A missing file gives size -1 and time 0, and each call reports once.
  EXPECT_EQ(FileSizeByName(dir.Path("none")), -1);
  EXPECT_EQ(GetFileModified(dir.Path("none")), 0);
  EXPECT_EQ(CountOf(testing::internal::GetCapturedStdout(), "I/O Error: "), 2);
  // 2020-01-01 00:00:00 UTC.
  ASSERT_TRUE(SetFileModified(name, 132223104000000000LL));
  TFileTime creation, access, write;
  // GetFileTimes also works on a folder.
  ASSERT_TRUE(GetFileTimes(dir.Folder(), creation, access, write));  // folders too
  EXPECT_EQ(GetFileModified(name), 132223104000000000LL);
  EXPECT_EQ(ReadBytes(name), "12345");
  const platform::TDateTime local = FileTimeToLocal(132223104000000000LL);
  // The converted time must equal the local form of the same UTC moment, to within 1e-9.
  EXPECT_NEAR(local, platform::UTCToLocal(platform::EncodeDate(2020, 1, 1)), 1e-9);
}

class ReadDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // The mixed-case extension, the double extension and the name starting with "." each exercise
    // a filtering rule in the listings.
    for (const char* name : {"b.Zip", "a.7z", "c.7z.bak", ".hidden.7z"}) {
      WriteBytes(dir_.Path(name), "");
    }
    std::filesystem::create_directories(dir_.Path("sub/deeper"));
    WriteBytes(dir_.Path("sub/x.7z"), "");
  }
  // Trims the result to the reported count, because ReadDir may leave the vector longer than the
  // entries it filled. Unsorted listings are sorted before comparison.
  TFileNames List(const TArrayOfString& ext, bool files, bool dirs, bool subDirs, bool sort) {
    TFileNames names;
    int count = 0;
    ReadDir(names, count, dir_.Folder(), ext, files, dirs, subDirs, sort);
    EXPECT_GE(names.size(), static_cast<size_t>(count));
    names.resize(static_cast<size_t>(count));
    if (!sort) std::sort(names.begin(), names.end());
    return names;
  }
  ScopedTempDir dir_;
};

// Names with "/" between folders, as ReadDir gives them with the platform's separator.
TFileNames Native(TFileNames names) {
  // Expected names are written with "/" and converted here, so one table serves both platforms.
  for (std::string& name : names) std::replace(name.begin(), name.end(), '/', Sep()[0]);
  return names;
}

TEST_F(ReadDirTest, Listings) {
  const auto V = Native;
  // Extensions are given without a dot and match regardless of case, so "ZIP" selects "b.Zip". The
  // ".hidden.7z" file appears in no listing. "c.7z.bak" appears only without a filter.
  EXPECT_EQ(List({"7z", "ZIP"}, true, false, false, true), V({"a.7z", "b.Zip"}));
  EXPECT_EQ(List({"7z", "ZIP"}, true, true, false, true), V({"a.7z", "b.Zip", "sub/"}));
  EXPECT_EQ(List({"7z", "ZIP"}, true, true, false, false), V({"a.7z", "b.Zip"}));
  EXPECT_EQ(List({}, true, false, false, true), V({"a.7z", "b.Zip", "c.7z.bak"}));
  EXPECT_EQ(List({}, false, true, false, false), V({"sub/"}));
  // With subDirs, each folder is followed by its own contents, named with the sub-path.
  EXPECT_EQ(List({}, true, true, true, false),
            V({"a.7z", "b.Zip", "c.7z.bak", "sub/", "sub/deeper/", "sub/x.7z"}));
  // The extension filter also applies inside sub-folders. With dirs unset, no folder names are
  // listed.
  EXPECT_EQ(List({"7z"}, true, false, true, true), V({"a.7z", "sub/x.7z"}));
}

TEST_F(ReadDirTest, LinkedFoldersAreListedButNotEntered) {
  if (testsupport::OnWindows()) {
    GTEST_SKIP() << "Wine 8 makes no links: CreateSymbolicLinkW is a stub there and mklink fails "
                    "(it lists a Linux link as a reparse point, which ReadDir does not enter)";
  }
  // The link points back to the top folder. It is listed as a folder but not entered, so the
  // listing ends instead of looping.
  std::filesystem::create_directory_symlink(dir_.Folder(), dir_.Path("sub/loop"));
  EXPECT_EQ(List({}, false, true, true, false), (TFileNames{"sub/", "sub/deeper/", "sub/loop/"}));
  // With sort set, the sub-folder entries still come unsorted, so the test sorts before comparing.
  TFileNames sorted = List({}, false, true, true, true);  // sub-folders come unsorted
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (TFileNames{"sub/", "sub/deeper/", "sub/loop/"}));
}

TEST_F(ReadDirTest, AppendsAfterCountAndReportsMissingFolder) {
  TFileNames names{"keep"};
  // Entries are written from index count on, so "keep" at index 0 survives and count rises by one
  // for each match.
  int count = 1;
  ReadDir(names, count, dir_.Folder(), {"zip"}, true, false, false, true);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(names[0], "keep");
  EXPECT_EQ(names[1], "b.Zip");
  EXPECT_EQ(names.size(), 8u);  // grown by the growth rule
  testing::internal::CaptureStdout();
  // A missing folder adds nothing and leaves count unchanged. The report names the folder with a
  // separator appended.
  ReadDir(names, count, dir_.Path("missing"), {}, true, true, false, false);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "I/O Error: " + testsupport::CodeText(2, 3) + ": " + dir_.Path("missing") + Sep() + "\n");
}

TEST(ProjectInformation, VersionsAndDefaults) {
  struct Case {
    std::string file, product, expectedFile, expectedProduct;
  };
  // Commas and spaces become dots. A bare build number is put after the dotted product version
  // "1.2", but stays alone beside the product version "2".
  const Case cases[] = {
      {"1, 2, 0, 15", "1, 2", "1.2.0.15", "1.2"},
      {"15", "1.2", "1.2.15", "1.2"},
      {"15", "2", "15", "2"},
  };
  for (Case c : cases) {
    NormalizeVersions(c.file, c.product);
    EXPECT_EQ(c.file, c.expectedFile);
    EXPECT_EQ(c.product, c.expectedProduct);
  }
  EXPECT_EQ(ProjectInfo(piCompanyName), QUORVEL_TEST_COMPANY);
  EXPECT_EQ(ProjectInfo(piFileVersion), QUORVEL_TEST_VERSION);
  EXPECT_EQ(ProjectInfo(piWeb), "");
  EXPECT_EQ(ProjectInfoKeyName(piOriginalFilename), "OriginalFilename");
  // Information read from another executable yields empty texts here.
  TProjectInfo other("/bin/sh");
  EXPECT_EQ(other.GetInfo(piFileVersion), "");
}

}  // namespace
