// The program's folders and the operations on path texts (set once at start-up), and the
// operations on whole files and folders: copy, move, delete, create, unique names, whole-file
// reads and writes, file times and folder listings. Each operation returns false, -1 or 0 on
// failure and tells the I/O report what failed (uIOReport.h); none asks the user to retry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/uFile.h"
#include "files/uPaths.h"
#include "platform/Clock.h"
#include "platform/File.h"

// The program's file and folders, process-wide from start-up to shut-down (held on the heap, so
// nothing is built or destroyed by static initialisation). Folder names end with the separator.
std::string& ExeFileName();
// Relative paths are completed against it; a script may change it.
std::string& WorkFolder();
std::string& ProgramTempFolder();
std::string& UserDataFolder();
std::string& MainLogFileName();

// Start-up, first: the program's file from its path (argv[0]) and its real file. Does nothing
// when ExeFileName() is already set. ExeFileName() is the real program file; WorkFolder()
// starts as the folder of programPath, or the current folder when it has none (started through
// PATH).
void InitPaths(const std::string& programPath);
// Start-up, second: creates the temporary and the per-user data folders, named after the
// company and the program's internal name, and names the log (beside the program in portable
// mode). Does nothing when UserDataFolder() is already set.
void InitProgramFolders(const std::string& companyName, const std::string& internalName);
void ReleasePaths();
// Creates ProgramTempFolder (owner access only) or checks that it is still a private folder of
// this user; false after reporting an I/O error.
bool PrepareProgramTempFolder();

TArrayOfString SplitCommandLine(const std::string& commandLine, int count);
// Relative paths are completed against WorkFolder() after %NAME% references to the process
// environment are expanded; nothing is resolved or normalised.
std::string CompletePath(const std::string& path);
// path completed against WorkFolder() as written, without expanding references.
std::string CompleteAsWritten(const std::string& path);
// %NAME% references replaced by the first pair of that exact name, or with no pairs from the
// process environment; unresolved references stay as written.
std::string ReplaceEnv(const std::string& text, const TStringPairs& pairs = {});

bool FileExists(const std::string& fileName);
bool DirExists(const std::string& dir);

bool FileCopy(const std::string& source, const std::string& dest, bool failIfExists);
bool FileRename(const std::string& source, const std::string& dest);
bool FileDelete(const std::string& fileName);
bool DirCreate(const std::string& dir);
bool DirCreatePath(const std::string& dir);
// Name, or Name with "_0001" ... "_9999" before its extension (before the final separator for
// a folder), whichever does not exist yet.
bool MakeUniqueName(std::string& name);
// Makes a new folder (name ends with the separator) with its missing parent levels: name, or
// name with "_0001" ... "_9999" before its final separator. Creating is the test, so two runs
// at the same moment never get the same folder; only a name that exists already moves on to
// the next. name holds the folder made; false after reporting the failure.
bool CreateUniqueFolder(std::string& name);
// The file name with the current date and time added, made unique.
bool DateTimeName(std::string& fileName);
// A dated copy of an existing file in the program's temporary folder.
void BackupFile(const std::string& fileName);

// The whole file as text in the code page: in UTF-8 or UTF-16 as its byte-order mark says,
// without one as UTF-8 when all of it is UTF-8 text beyond ASCII, else as it stands. A file whose
// mark names a charset that is not read (UTF-32, UTF-7, ...) is not read: false, with a warning.
bool ReadStringFromFile(const std::string& fileName, std::string& data);
bool SameFileContent(const std::string& fileName, const std::string& data);
// A file whose content already equals the text is not written again.
bool WriteStringToFile(const std::string& fileName, const std::string& data, bool append,
                       TFileCharset charset);

int64_t FileSizeByHandle(platform::FileHandle handle);
int64_t FileSizeByName(const std::string& fileName);

// 100-nanosecond units since 1601-01-01 UTC.
using TFileTime = int64_t;
bool GetFileTimes(const std::string& fileName, TFileTime& creation, TFileTime& lastAccess,
                  TFileTime& lastWrite);
TFileTime GetFileModified(const std::string& fileName);
bool SetFileModified(const std::string& fileName, TFileTime lastWrite);
platform::TDateTime FileTimeToLocal(TFileTime time);

using TFileNames = std::vector<std::string>;
// Appends the entries of Path to fileNames from index filesCount on. Folders carry a trailing
// separator when dirs or subDirs is set; subDirs lists folders depth first with their sub-path.
void ReadDir(TFileNames& fileNames, int& filesCount, const std::string& path,
             const TArrayOfString& extensions, bool files, bool dirs, bool subDirs, bool sort);
