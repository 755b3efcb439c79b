// Bringing a local folder and a folder on an FTP server into line: the direction and the
// look-ups in the server's listing that the transfer decisions are made with.
#pragma once

#include <cstdint>
#include <string>

#include "net/uFTPList.h"
#include "platform/Clock.h"

// Direction of a synchronisation.
enum TTg : uint8_t {
  tgDownload,
  tgUpload,
};

// The first item named name. A name that matches exactly wins; otherwise the first that
// matches without regard to case (servers on Windows change the case of names). Null when none.
const TFTPListItem* FindListItem(const TFTPListing& listing, const std::string& name);
// ItemTimeUTC of the item named name, or 0 when there is none.
platform::TDateTime ListItemDate(const TFTPListing& listing, const std::string& name);
// The item's size, or 0 when there is none.
int64_t ListItemSize(const TFTPListing& listing, const std::string& name);

// A server's local time taken as Central European time: less 2 hours from 21 March to
// 31 October of any year (summer time), else less 1 hour.
platform::TDateTime ServerTimeToUTC(platform::TDateTime time);
// The item's modification time in UTC: MLSD times are UTC already, LIST times are the server's
// local time and go through ServerTimeToUTC. 0 stays 0 (no time listed).
platform::TDateTime ItemTimeUTC(const TFTPListItem& item);
