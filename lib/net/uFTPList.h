// Reading the directory listings of FTP servers: MLSD replies (machine-readable, times in UTC)
// and LIST replies in the Unix "ls -l" form or the DOS/IIS form (times in the server's own
// local time). The server's text is untrusted: a line that cannot be read completely is
// skipped, and so is an entry whose name could not be used safely as a local file name
// (empty, ".", "..", holding "/" or a control character).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"

enum TFTPItemKind : uint8_t {
  ikFile,
  ikFolder,
  ikOther,  // links, devices and whatever else a server lists
};

struct TFTPListItem {
  std::string FileName;
  // The modification time as listed; 0 when the listing gives none.
  platform::TDateTime ModifiedDate = 0;
  // True for MLSD times, which are UTC; LIST times are the server's local time.
  bool ModifiedIsUTC = false;
  int64_t Size = 0;
  TFTPItemKind ItemType = ikFile;
};
using TFTPListing = std::vector<TFTPListItem>;

// A whole reply: one entry per line, CR LF or LF separated.
TFTPListing ParseMLSDListing(std::string_view text);
// Both LIST forms, line by line. `now` is the current local date-time: a Unix date without a
// year is taken in the year that does not put it more than two days after `now`.
TFTPListing ParseLISTListing(std::string_view text, platform::TDateTime now);

// Single lines; false when the line is no entry.
bool ParseMLSDLine(std::string_view line, TFTPListItem& item);
bool ParseUnixListLine(std::string_view line, platform::TDateTime now, TFTPListItem& item);
bool ParseDOSListLine(std::string_view line, TFTPListItem& item);
