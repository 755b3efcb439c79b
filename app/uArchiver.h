// The archiver's side of a Pack: its command line as the backup run builds it, and the reading
// of its output. Building a line shows nothing; the password never appears in it (S6), and
// names never become switches (S3).
#pragma once

#include <cstdint>
#include <string>

#include "text/uStrings.h"

// The archiver's command line. "-p" without a value makes the archiver read the password from
// its standard input.
struct TPackCommand {
  std::string CommandLine;
  std::string StandardInput;  // the password lines, or empty
};
TPackCommand BuildPackCommand(const std::string& archiverPath, int32_t compression,
                              const std::string& password, const std::string& archiveFileName,
                              const TArrayOfString& includes, const TArrayOfString& excludes);
// A relative name that begins with "-" or "@" written as "./-name": the same file, but no
// switch or list file for the archiver.
std::string NotASwitch(const std::string& name);
// The archiver's word for one include. A name without wildcards means that one file or folder
// (with its tree), but under the -r of the command line the archiver would take its last part
// for a pattern and add every entry of that name in all folders below: such a name goes in an
// include switch with recursion off ("-ir-!name"). A pattern, or an empty name, stays a word of
// its own.
std::string IncludeWord(const std::string& include);
bool HasWildcard(const std::string& name);
// Whether a text can be one quoted word of the archiver's command line: a double quote inside
// would end the quoting and split it into several words.
bool FitsArchiverWord(const std::string& text);
// The exclusions that keep the output folder out of a Pack of includes (none: the work folder)
// where it lies within them, each anchored to that one folder. Real folders are compared where
// they exist, however the paths are spelled. Where an include is the output folder itself, its
// backup folders (named like backupFolder) are kept out instead.
TArrayOfString OutputFolderExclusions(const std::string& outputFolder,
                                      const std::string& backupFolder,
                                      const std::string& workFolder,
                                      const TArrayOfString& includes);
// Whether the archiver's output lines say that the archive holds no file at all (folders do
// not count); false when they do not tell.
bool ArchiverReportsNoFile(const TArrayOfString& outputLines);
// The archiver's path: the 7-Zip folder of the registry, or the bare name for a search of PATH.
std::string FindArchiver();
// Empty when the archiver of that path can be started (from workFolder); otherwise the text that
// says it was not found and where it was looked for: the file in the folder the registry names,
// or the folders of PATH (S4: the admin learns what to fix).
std::string ArchiverNotFound(const std::string& archiverPath, const std::string& workFolder);
