#include "net/uFTPTime.h"

#include <cmath>
#include <string>

#include "net/uFTP.h"
#include "text/uStrings.h"

namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr int kOffsetStepMinutes = 15;

void Log(TLogger* logger, const std::string& text, TMessageLevel level) {
  if (logger != nullptr) logger->Add(text, level);
}

std::string OffsetText(int minutes) {
  const int whole = minutes < 0 ? -minutes : minutes;
  std::string text = std::to_string(whole / 60) + ":";
  if (whole % 60 < 10) text += "0";
  return (minutes < 0 ? "UTC-" : "UTC+") + text + std::to_string(whole % 60);
}

void DeleteProbe(TFTPClient& client, TLogger* logger) {
  try {
    client.Delete(client.ProbeName());
  } catch (const EFTPReplyError& e) {
    client.NoteProbeLeft();
    Log(logger,
        "The time probe stays on the server, which would not delete it (a later Copy tries "
        "again): " + TrimmedRight(e.what()),
        mlWarning);
  }
}

// Writes the probe where no file of its name exists (S2), lists it and deletes it. False when
// nothing could be learnt.
bool ListProbe(TFTPClient& client, TLogger* logger, TFTPListItem& item,
               platform::TDateTime& written) {
  const std::string& name = client.ProbeName();
  if (name.empty() || !client.JournalProbe()) return false;
  try {
    if (client.SizeOf(name).has_value()) return false;
    client.PutBytes("Quorvel time probe\n", name);
  } catch (const EFTPReplyError&) {
    return false;
  }
  written = platform::NowUTC();
  bool listed = false;
  try {
    listed = client.ListOne(name, item) && item.ModifiedDate != 0;
  } catch (const EFTPReplyError&) {
  } catch (...) {
    try {
      DeleteProbe(client, logger);
    } catch (...) {
    }
    throw;
  }
  DeleteProbe(client, logger);
  return listed;
}

void ProbeServerTime(TFTPClient& client, TLogger* logger) {
  TFTPListItem item;
  platform::TDateTime written = 0;
  if (ListProbe(client, logger, item, written)) {
    TakeServerOffset(client, item.ModifiedDate, written, logger);
  } else {
    client.UseFixedTimeRule();
  }
}

}  // namespace

// The offset of a listed time from the UTC time the entry was written at, to the quarter hour:
// a few minutes between the two hosts' clocks do not count, and LIST shows no seconds.
void TakeServerOffset(TFTPClient& client, platform::TDateTime listed, platform::TDateTime written,
                      TLogger* logger) {
  const double steps = (listed - written) * kMinutesPerDay / kOffsetStepMinutes;
  const int minutes = static_cast<int>(std::lround(steps)) * kOffsetStepMinutes;
  client.SetServerTimeOffset(minutes);
  Log(logger, "Server times are " + OffsetText(minutes) + ".", mlInformation);
}

platform::TDateTime FtpItemTimeUTC(TFTPClient& client, const TFTPListItem* item,
                                   TLogger* logger) {
  if (item == nullptr) return 0;
  if (item->ModifiedIsUTC || item->ModifiedDate == 0) return item->ModifiedDate;
  if (!client.TimeBasisKnown()) ProbeServerTime(client, logger);
  const std::optional<int>& offset = client.ServerTimeOffset();
  return offset ? item->ModifiedDate - *offset / kMinutesPerDay : ItemTimeUTC(*item);
}
