// The UTC time of an FTP server's listed entries. MLSD times are UTC; LIST times are the
// server's local time, whose offset from UTC is measured once per client: by an entry the
// client has just written (an upload that was quick), else by a small probe file under the
// client's journalled probe name, written only where no file of that name exists and deleted at
// once (S2). Without a probe name, or when the server refuses the probe, LIST times go by the
// fixed rule (ServerTimeToUTC).
#pragma once

#include "diag/uLogger.h"
#include "net/uFTPClient.h"
#include "net/uFTPList.h"
#include "platform/Clock.h"

// The item's time in UTC; 0 for none. May probe the server (see above); raises EFTPError when
// the connection fails.
platform::TDateTime FtpItemTimeUTC(TFTPClient& client, const TFTPListItem* item, TLogger* logger);
// Takes the server's time basis from an entry written at written (UTC) and listed at listed.
void TakeServerOffset(TFTPClient& client, platform::TDateTime listed, platform::TDateTime written,
                      TLogger* logger);
