// The archiver's side of a Pack: its command line as the backup run builds it, and the reading
// of its output. Building a line shows nothing; the password never appears in it (S6), and
// names never become switches (S3).
#pragma once

#include <cstdint>
#include <string>

#include "text/uStrings.h"

// The archiver's command line. "-p" without a value makes the archiver read the password from
// its standard input; "-sccUTF-8" before it makes the archiver read that input, and write its
// output, in UTF-8 (else it reads the console's code page on Windows, which is not the one the
// script's text is in, and the archive would take another password).
struct TPackCommand {
  std::string CommandLine;
  std::string StandardInput;  // the password lines in UTF-8, or empty
  bool OutputInUtf8 = false;  // the archiver was told to write UTF-8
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
// The archiver's version from its banner ("7-Zip 26.02 (x64) : ...", "7-Zip [64] 16.02 : ...")
// as major * 100 + minor; -1 when no line gives it.
int32_t ArchiverVersion(const TArrayOfString& outputLines);
// The first version known to read its standard input in the charset that -scc names. Older ones
// read it in the console's code page whatever the switch says.
constexpr int32_t kArchiverReadsUtf8Input = 2600;
// "26.02"; "of unknown version" for -1.
std::string ArchiverVersionText(int32_t version);
// The archiver's path: the 7-Zip folder of the registry, or the bare name for a search of PATH.
std::string FindArchiver();
// Empty when the archiver of that path can be started (from workFolder); otherwise the text that
// says it was not found and where it was looked for: the file in the folder the registry names,
// or the folders of PATH (S4: the admin learns what to fix).
std::string ArchiverNotFound(const std::string& archiverPath, const std::string& workFolder);
