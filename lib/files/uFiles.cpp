/*
 * Keeps the program's process-wide paths (program file, work folder, private temporary folder,
 * user data folder, main log) in one record that is created on first use. The file helpers build
 * on these paths: completing paths against WorkFolder with %name% replacement, copy, rename,
 * delete, folder creation, unique names, whole-file reads and writes through TFile, file times and
 * sorted or recursive folder listings. InitPaths must run before InitProgramFolders, because the
 * latter takes the program folder from ExeFileName. Each of the two does its work only while its
 * first path is still empty. Failures go to IOReport with the system error and the names involved.
 */
#include "files/uFiles.h"

#include "files/uCharset.h"
#include "files/uIOReport.h"
#include "files/uSafeCopy.h"
#include "platform/Dir.h"
#include "platform/Environment.h"
#include "platform/Error.h"
#include "platform/Paths.h"
#include "text/uOutputFormat.h"
#include "text/uSorts.h"

namespace {

struct TPathTexts {
  std::string ExeFileName, WorkFolder, ProgramTempFolder, UserDataFolder, MainLogFileName;
};
// Created by PathTexts on first use and deleted by ReleasePaths. After a release the next accessor
// call starts a new, empty record.
TPathTexts* pathTexts = nullptr;

TPathTexts& PathTexts() {
  if (pathTexts == nullptr) pathTexts = new TPathTexts;
  return *pathTexts;
}

std::string FolderOfProgram(const std::string& programPath, const std::string& startFolder) {
  const std::string fileName = ExtractFileName(programPath);
  // A path with no folder part has nothing to take a folder from, so the start folder is used.
  if (fileName.size() == programPath.size()) return startFolder;
  // This keeps everything up to and including the last delimiter. Example: "bin/app" started from
  // "/home/u/" gives "bin/", which is completed to "/home/u/bin/".
  std::string folder = programPath.substr(0, programPath.size() - fileName.size());
  // A relative start ("./quorvel", "bin/quorvel") is kept as an absolute folder, so that it
  // stays right when the current folder changes.
  if (platform::FormOfPath(folder) != platform::PathForm::Complete) folder = startFolder + folder;
  return folder;
}

void InitProgramTempFolder(const std::string& internalName) {
  const std::string tag = platform::UserTag();
  // The folder is the system temporary folder, then "_" and the internal name, then "-" and the
  // user tag when there is one, ending in a delimiter. Example: internal name "app" and tag "u1"
  // give "<temp>/_app-u1/".
  ProgramTempFolder() = WithTrailingBackslash(platform::SystemTempFolder()) + "_" + internalName +
                        (tag.empty() ? "" : "-" + tag) + platform::PathDelimiter();
  PrepareProgramTempFolder();
}

}  // namespace

// The folder holds copies of the files the program rewrites, and the system's temporary folder
// is shared by every user: it must be private to this user.
bool PrepareProgramTempFolder() {
  uint32_t error = 0;
  if (platform::PreparePrivateFolder(ProgramTempFolder(), error)) return true;
  IOReport().Failed({error, ProgramTempFolder(), TIOOperation::Access, {}});
  return false;
}

void InitPaths(const std::string& programPath) {
  // A second call keeps the paths from the first call.
  if (!ExeFileName().empty()) return;
  const std::string startFolder = WithTrailingBackslash(platform::CurrentFolder());
  // The program's own files (the portable-mode file, an old log) are looked up beside the real
  // program, never in whatever folder it was started from through PATH.
  ExeFileName() = platform::RunningProgramPath();
  // When the running program's own path cannot be found, the path as started is used instead.
  if (ExeFileName().empty()) ExeFileName() = programPath;
  // WorkFolder comes from the path as started, made complete against the current folder at this
  // moment.
  WorkFolder() = FolderOfProgram(programPath, startFolder);
}

void InitProgramFolders(const std::string& companyName, const std::string& internalName) {
  // Runs only once. The temporary folder is named here, so ProgramTempFolder stays empty until
  // this call.
  if (!UserDataFolder().empty()) return;
  const std::string startFolder = WithTrailingBackslash(platform::CurrentFolder());
  // Needs ExeFileName from InitPaths. Without it the folder falls back to the current folder.
  const std::string programFolder = FolderOfProgram(ExeFileName(), startFolder);
  InitProgramTempFolder(internalName);
  UserDataFolder() = WithTrailingBackslash(platform::AppDataFolder()) + companyName +
                     platform::PathDelimiter() + internalName + platform::PathDelimiter();
  // A failure to create the folder is reported by DirCreatePath, and the run carries on.
  if (!platform::FolderExists(UserDataFolder())) DirCreatePath(UserDataFolder());
  // A file named after the internal name with ".ini" beside the program selects portable mode. The
  // log then goes to a Log folder beside the program rather than under the user data folder.
  const bool portable = platform::FileExists(programFolder + internalName + ".ini");
  MainLogFileName() = (portable ? programFolder : UserDataFolder()) + "Log" +
                      platform::PathDelimiter() + internalName + ".log";
}

void ReleasePaths() {
  delete pathTexts;
  pathTexts = nullptr;
}

std::string& ExeFileName() {
  return PathTexts().ExeFileName;
}
std::string& WorkFolder() {
  return PathTexts().WorkFolder;
}
std::string& ProgramTempFolder() {
  return PathTexts().ProgramTempFolder;
}
std::string& UserDataFolder() {
  return PathTexts().UserDataFolder;
}
std::string& MainLogFileName() {
  return PathTexts().MainLogFileName;
}

// Takes up to count words. A word runs to the next space, or, when it starts with a double quote,
// to the closing quote, without the quotes. Words not found stay empty strings. Example: 'a "b c"
// d' with count 2 gives "a" and "b c".
TArrayOfString SplitCommandLine(const std::string& commandLine, int count) {
  TArrayOfString result(static_cast<size_t>(count > 0 ? count : 0));
  size_t pos = 0;
  const size_t n = commandLine.size();
  for (int taken = 0; taken < count && pos + 1 < n;) {
    while (pos < n && commandLine[pos] == ' ') ++pos;
    if (pos >= n) break;
    const char end = commandLine[pos] == '"' ? '"' : ' ';
    if (end == '"') ++pos;
    size_t stop = commandLine.find(end, pos);
    // A last word with no closing space or quote runs to the end of the text.
    if (stop == std::string::npos) stop = n;
    result[static_cast<size_t>(taken++)] = commandLine.substr(pos, stop - pos);
    pos = stop + 1;
  }
  return result;
}

std::string CompletePath(const std::string& path) {
  // An empty path stands for the work folder itself.
  if (path.empty()) return WorkFolder();
  return CompleteAsWritten(ReplaceEnv(path));
}

std::string CompleteAsWritten(const std::string& path) {
  switch (platform::FormOfPath(path)) {
    case platform::PathForm::Complete:
      return path;
    case platform::PathForm::DriveRelative:
      // Keeps the first two characters of WorkFolder in front of the path.
      return WorkFolder().substr(0, 2) + path;
    case platform::PathForm::Relative:
      break;
  }
  return WorkFolder() + path;
}

// With no pairs, each %name% is looked up in the environment; with pairs, only the pairs are used.
// A reference that finds no value, or an empty value, stays as written. Example: "%A%%B%" with A=x
// first becomes "x%B%", then B is looked up.
std::string ReplaceEnv(const std::string& text, const TStringPairs& pairs) {
  std::string result = text;
  size_t from = 0;
  for (;;) {
    const size_t open = result.find('%', from);
    if (open == std::string::npos) break;
    const size_t close = result.find('%', open + 1);
    if (close == std::string::npos) break;
    const std::string name = result.substr(open + 1, close - open - 1);
    std::string value;
    if (pairs.empty()) {
      if (!name.empty()) platform::GetEnv(name, value);
    } else {
      for (const TStringPair& pair : pairs) {
        if (pair.Name == name) {
          value = pair.Value;
          break;
        }
      }
    }
    if (value.empty()) {
      from = close;  // the closing sign may open the next reference
    } else {
      result.replace(open, close - open + 1, value);
      // The search resumes after the inserted value, so a % inside a value is never expanded
      // again.
      from = open + value.size();
    }
  }
  return result;
}

bool FileExists(const std::string& fileName) {
  return platform::FileExists(fileName);
}

bool DirExists(const std::string& dir) {
  return platform::FolderExists(dir);
}

// The copy's temporary name is the copy in flight, so that a signal removes it (S7); once the
// run is being ended the copy is not made, and that is no failure to show.
bool FileCopy(const std::string& source, const std::string& dest, bool failIfExists) {
  IOReport().Trace("Copy file " + Quoted(source) + " to " + Quoted(dest));
  // The destination is made writable by its owner before the copy, so a read-only target can be
  // replaced.
  platform::MakeOwnerWritable(dest);
  uint32_t error = 0;
  const bool copied = platform::CopyFileWithTime(
      source, dest, failIfExists, error, ClaimCopyInFlight(platform::CopyTemporaryName(dest)));
  // The claim is released whether the copy succeeded or not.
  ReleaseCopyInFlight();
  if (copied) return true;
  if (error != platform::kCopyRefused) IOReport().Failed({error, source, TIOOperation::Copy, dest});
  return false;
}

bool FileRename(const std::string& source, const std::string& dest) {
  // As with copying, the destination is made owner-writable first so it can be replaced.
  platform::MakeOwnerWritable(dest);
  uint32_t error = 0;
  if (platform::MoveFileReplacing(source, dest, error)) return true;
  IOReport().Failed({error, source, TIOOperation::Rename, dest});
  return false;
}

bool FileDelete(const std::string& fileName) {
  IOReport().Trace("Delete file " + Quoted(fileName));
  uint32_t error = 0;
  if (platform::RemoveFile(fileName, error)) return true;
  IOReport().Failed({error, fileName, TIOOperation::Delete, {}});
  return false;
}

bool DirCreate(const std::string& dir) {
  // An empty name is refused, and an existing folder counts as created.
  if (dir.empty()) return false;
  if (platform::FolderExists(dir)) return true;
  uint32_t error = 0;
  // Made meanwhile by another run (or thread) is as good as made here.
  if (platform::CreateFolder(dir, error) || platform::FolderExists(dir)) return true;
  IOReport().Failed({error, dir, TIOOperation::CreateFolder, {}});
  return false;
}

bool DirCreatePath(const std::string& dir) {
  if (dir.empty()) return false;
  // Creates each ancestor ending at a delimiter. Starting at index 1 skips a root delimiter alone,
  // and the final DirCreate covers a trailing delimiter. Example: "/a/b/" creates "/a/" and then
  // "/a/b/". The first failure stops it.
  for (size_t i = 1; i + 1 < dir.size(); ++i) {
    if (IsPathDelimiter(dir[i]) && !DirCreate(dir.substr(0, i + 1))) return false;
  }
  return DirCreate(dir);
}

bool MakeUniqueName(std::string& name) {
  if (name.empty()) return false;
  // A name ending in a delimiter is a folder: its number goes before the delimiter, and a file's
  // number goes before its extension. Example: a taken "r.txt" becomes "r_" plus the four-digit
  // number, then ".txt".
  const bool folder = IsPathDelimiter(name.back());
  const std::string base = folder ? name.substr(0, name.size() - 1) : DelFileExt(name);
  const std::string tail = folder ? name.substr(name.size() - 1) : ExtractFileExt(name);
  for (int i = 0; i <= 9999; ++i) {
    if (i > 0) name = base + "_" + PictureToText("0000", i) + tail;
    // Only existence is tested, and nothing is created. CreateUniqueFolder instead claims its name
    // by creating the folder.
    if (folder ? !platform::FolderExists(name) : !platform::FileExists(name)) return true;
  }
  // All 10000 names are taken, and name holds the last one tried.
  return false;
}

bool CreateUniqueFolder(std::string& name) {
  // Only a folder name with a trailing delimiter is accepted. Missing parents are made first.
  if (name.empty() || !IsPathDelimiter(name.back())) return false;
  const std::string parent = ExtractPath(name.substr(0, name.size() - 1));
  if (!parent.empty() && !platform::FolderExists(parent) && !DirCreatePath(parent)) return false;
  const std::string base = name.substr(0, name.size() - 1);
  for (int i = 0; i <= 9999; ++i) {
    const std::string candidate =
        i == 0 ? name : base + "_" + PictureToText("0000", i) + name.back();
    uint32_t error = 0;
    if (platform::CreateFolder(candidate, error)) {
      name = candidate;
      return true;
    }
    // Taken already, by an earlier run or by another run at this very moment.
    if (error == platform::ErrorFileExists() || platform::FolderExists(candidate)) continue;
    IOReport().Failed({error, candidate, TIOOperation::CreateFolder, {}});
    return false;
  }
  // All 10000 candidates were taken, which is reported as an exists error for the last name tried.
  IOReport().Failed(
      {platform::ErrorFileExists(), base + "_9999" + name.back(), TIOOperation::CreateFolder, {}});
  return false;
}

bool DateTimeName(std::string& fileName) {
  const std::string name = ExtractFileName(fileName);
  const std::string base = DelFileExt(name);
  std::string stamp = DateTimeToText(platform::NowLocal(), 0, osPlain);
  // The colons of the time are turned into underscores so the stamp can stand in a file name.
  ReplaceAll(stamp, ":", "_");
  // The path and extension are kept, and the stamp follows the base and a space. Example:
  // "logs/run.txt" gives "logs/run <stamp>.txt", and a name with no base is the stamp alone.
  fileName =
      ExtractPath(fileName) + (base.empty() ? "" : base + " ") + stamp + ExtractFileExt(name);
  return MakeUniqueName(fileName);
}

void BackupFile(const std::string& fileName) {
  // A missing file, or a temporary folder that cannot be prepared, means no backup.
  if (!platform::FileExists(fileName)) return;
  if (!PrepareProgramTempFolder()) return;
  std::string name = ProgramTempFolder() + ExtractFileName(fileName);
  // failIfExists is true, so a backup never overwrites an earlier one.
  if (DateTimeName(name)) FileCopy(fileName, name, true);
}

bool ReadStringFromFile(const std::string& fileName, std::string& data) {
  data.clear();
  TFile file;
  file.GuessUtf8 = true;
  if (!file.Open(fileName, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN)) return false;
  if (!ReadsAsText(file.Charset)) {
    // Bytes of UTF-32 or UTF-7 taken as text would give names and values nobody wrote.
    file.Close(true, false);
    IOReport().Warning("Unsupported charset in file %1", {fileName});
    return false;
  }
  // FileSize excludes the mark, so data receives only the text bytes.
  data.resize(static_cast<size_t>(file.FileSize()));
  // Reads of at most 1 GiB each, as the count of one read is 32-bit.
  bool ok = true;
  for (size_t done = 0; ok && done < data.size();) {
    const size_t n = std::min<size_t>(data.size() - done, size_t{1} << 30);
    ok = file.BlockRead(data.data() + done, static_cast<int32_t>(n));
    done += n;
  }
  // After reading, UTF-8 and UTF-16 content is converted into the code page. Other readable
  // charsets are kept as read.
  if (file.Charset == fcUTF8) data = Utf8ToAnsi(data);
  if (file.Charset == fcUTF16LE || file.Charset == fcUTF16BE) {
    Utf16ToAnsiInPlace(data, file.Charset == fcUTF16BE);
  }
  file.Close(true, false);
  return true;
}

bool SameFileContent(const std::string& fileName, const std::string& data) {
  if (!platform::FileExists(fileName)) return false;
  TFile file;
  if (!file.Open(fileName, fmReadOnly, FILE_FLAG_SEQUENTIAL_SCAN)) return false;
  // Different sizes mean different content. The bytes are then compared one block at a time and
  // stop at the first difference.
  bool same = file.FileSize() == static_cast<int64_t>(data.size());
  // FileSize excludes a mark, so data is compared against the content after it.
  std::string block(static_cast<size_t>(TFile::kBufferSize), '\0');
  for (size_t done = 0; same && done < data.size();) {
    const size_t n = std::min(data.size() - done, block.size());
    same = file.BlockRead(block.data(), static_cast<int32_t>(n)) &&
           data.compare(done, n, block, 0, n) == 0;
    done += n;
  }
  file.Close(true, false);
  return same;
}

bool WriteStringToFile(const std::string& fileName, const std::string& data, bool append,
                       TFileCharset charset) {
  std::string text;
  if (charset == fcAnsi) {
    text = data;
  } else if (charset == fcUTF8) {
    text = AnsiToUtf8(data);
  } else {
    IOReport().Warning("Unsupported charset.", {});
  }
  // An unchanged file is not written again, so its modification time stays.
  if (!append && SameFileContent(fileName, text)) return true;
  TFile file;
  file.Charset = charset;
  if (!file.Open(fileName, append ? fmAppend : fmRewrite, FILE_FLAG_SEQUENTIAL_SCAN)) {
    return false;
  }
  const bool written = file.WriteRaw(text);
  // A failed write is discarded, so a protected rewrite leaves the old file as it was.
  return file.Close(true, !written) && written;
}

int64_t FileSizeByHandle(platform::FileHandle handle) {
  int64_t size = 0;
  uint32_t error = 0;
  // Returns -1 after reporting a failure, to set it apart from a size of zero.
  if (platform::FileSizeOfHandle(handle, size, error)) return size;
  IOReport().Failed({error, {}, TIOOperation::HandleSize, {}});
  return -1;
}

int64_t FileSizeByName(const std::string& fileName) {
  int64_t size = 0;
  uint32_t error = 0;
  if (platform::FileSizeOfPath(fileName, size, error)) return size;
  IOReport().Failed({error, fileName, TIOOperation::Access, {}});
  return -1;
}

bool GetFileTimes(const std::string& fileName, TFileTime& creation, TFileTime& lastAccess,
                  TFileTime& lastWrite) {
  // Zeroed first, so on failure the caller gets zeros.
  creation = lastAccess = lastWrite = 0;
  platform::FileTimes times;
  uint32_t error = 0;
  if (!platform::GetPathTimes(fileName, times, error)) {
    IOReport().Failed({error, fileName, TIOOperation::Access, {}});
    return false;
  }
  creation = times.Creation;
  lastAccess = times.LastAccess;
  lastWrite = times.LastWrite;
  return true;
}

TFileTime GetFileModified(const std::string& fileName) {
  TFileTime creation, lastAccess, lastWrite;
  // Gives 0 when the times cannot be read.
  return GetFileTimes(fileName, creation, lastAccess, lastWrite) ? lastWrite : 0;
}

// The time is set on the file itself, opened as a writer (so it waits for other writers like
// every write), without a temporary copy of its contents.
bool SetFileModified(const std::string& fileName, TFileTime lastWrite) {
  TFile file;
  file.Protection = false;
  // NoPrefix opens the file without mark detection. The handle is only used for its times.
  if (!file.Open(fileName, fmReadAndWrite, FILE_FLAG_SEQUENTIAL_SCAN | NoPrefix)) return false;
  platform::FileTimes times;
  uint32_t error = 0;
  // The times are read before setting, so that only the last-write time changes.
  bool ok = platform::GetHandleTimes(file.Handle(), times, error);
  if (ok) {
    times.LastWrite = lastWrite;
    ok = platform::SetHandleTimes(file.Handle(), times, error);
  }
  if (!ok) IOReport().Failed({error, fileName, TIOOperation::Access, {}});
  file.Close(false, false);
  return ok;
}

platform::TDateTime FileTimeToLocal(TFileTime time) {
  // The file time is turned into Unix time, then into a date-time, then into local time.
  return platform::UTCToLocal(platform::UnixToDateTime(platform::FileTimeToUnix(time)));
}

namespace {

bool PassesFilter(const std::string& name, const TArrayOfString& extensions) {
  // An empty extension list lets every name through.
  if (extensions.empty()) return true;
  // With a filter, names ending in a delimiter (folders) never pass.
  if (!name.empty() && IsPathDelimiter(name.back())) return false;
  const std::string ext = LowerCase(ExtractFileExt(name));
  for (const std::string& wanted : extensions) {
    // The comparison ignores case and adds the dot: "TXT" matches "a.txt".
    if (LowerCase("." + wanted) == ext) return true;
  }
  return false;
}

// Holds references to the caller's list, count and filter. Count is the next free slot, and Names
// may be longer than Count.
struct DirListing {
  TFileNames& Names;
  int& Count;
  const std::string& Folder;
  const TArrayOfString& Extensions;
  bool Files, Dirs, SubDirs;

  void Append(const std::string& name) {
    int32_t needed = Count + 1;
    // Names is resized only when GrowCapacity agrees for the current size. Count, not
    // Names.size(), tells how many names are filled.
    if (GrowCapacity(static_cast<int32_t>(Names.size()), needed)) Names.resize(needed);
    Names[static_cast<size_t>(Count++)] = name;
  }

  bool List(const std::string& subPath, std::vector<platform::DirEntry>& entries) {
    uint32_t error = 0;
    if (platform::ListFolder(Folder + subPath, entries, error)) return true;
    IOReport().Failed({error, Folder + subPath, TIOOperation::ListFolder, {}});
    return false;
  }

  // Lists in the order the system gives. With SubDirs each recorded name carries its sub path
  // relative to Folder, and folder names end in a delimiter.
  void Unsorted(const std::string& subPath) {
    std::vector<platform::DirEntry> entries;
    if (!List(subPath, entries)) return;
    for (const platform::DirEntry& e : entries) {
      const std::string name =
          e.IsFolder && (SubDirs || Dirs) ? e.Name + platform::PathDelimiter() : e.Name;
      const bool recorded = (e.IsFolder ? Dirs : Files) && PassesFilter(name, Extensions);
      if (recorded) Append(SubDirs ? subPath + name : name);
      // A linked folder is listed but not entered: a link to a parent would never end.
      if (SubDirs && e.IsFolder && !e.IsLink) Unsorted(subPath + name);
    }
  }

  // Only the top level is sorted, using the locale's name order. Folders are kept whatever the
  // filter says, and each folder's contents follow it unsorted.
  void Sorted() {
    std::vector<platform::DirEntry> entries;
    if (!List("", entries)) return;
    std::vector<platform::DirEntry> kept;
    for (platform::DirEntry& e : entries) {
      // Files are kept only when Files is set and they pass the filter. Folders are kept for the
      // recursion even when Dirs is off.
      if (e.IsFolder || (Files && PassesFilter(e.Name, Extensions))) kept.push_back(std::move(e));
    }
    std::vector<TIndex> order(kept.size());
    FillOrder(order.data(), static_cast<int>(order.size()));
    SortIndexes(
        order,
        [&](TIndex a, TIndex b) {
          return platform::CompareNamesLocale(kept[a].Name, kept[b].Name);
        },
        false);
    for (TIndex i : order) {
      const platform::DirEntry& e = kept[i];
      const std::string folderName = e.Name + platform::PathDelimiter();
      if (!e.IsFolder)
        Append(e.Name);
      else if (Dirs)
        Append(folderName);
      // As in Unsorted, a linked folder is never entered.
      if (e.IsFolder && SubDirs && !e.IsLink) Unsorted(folderName);
    }
  }
};

}  // namespace

void ReadDir(TFileNames& fileNames, int& filesCount, const std::string& path,
             const TArrayOfString& extensions, bool files, bool dirs, bool subDirs, bool sort) {
  // The path is completed against WorkFolder, and %name% references are replaced.
  const std::string folder = WithTrailingBackslash(CompletePath(path));
  // Names are added from the caller's filesCount onward, so the caller sets it to 0 for a fresh
  // list.
  DirListing listing{fileNames, filesCount, folder, extensions, files, dirs, subDirs};
  if (sort)
    listing.Sorted();
  else
    listing.Unsorted("");
  if (IOReport().Tracing()) {
    IOReport().Trace(IntToText(filesCount, 0, osSystem) + " files found in folder " + path + ".");
  }
}
