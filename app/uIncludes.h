// What the Includes of one Pack name on the disk: a link named in an Include stands for what it
// points at, and no two Includes may give the archive entries of one name. Reads the disk and
// shows nothing; the Pack reports what it finds (S3, S4).
#pragma once

#include <cstddef>
#include <string>

#include "text/uStrings.h"

// The include as the archiver is to get it. The archiver stores a link named on its command
// line as the link itself, so a name without wildcards that names a symbolic link (on Windows
// also a junction) becomes the real path of what the link points at; its entries are then named
// after that. Links below it stay links. Anything else is returned as written.
std::string FollowNamedLink(const std::string& include, const std::string& workFolder);

// Two includes whose entries would have one name in the archive: the archiver refuses such a
// Pack as a whole.
struct TEntryCollision {
  size_t First = 0;   // index into the includes
  size_t Second = 0;  // a later one
  std::string Entry;  // the archive's name they both give
};
// Finds the first collision of top-level entry names among includes that exist; false when
// there is none. Patterns are not looked into, and hidden entries of a folder included from
// inside ("data/.") are not listed.
bool FindEntryCollision(const TArrayOfString& includes, const std::string& workFolder,
                        TEntryCollision& collision);
