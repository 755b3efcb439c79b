/*
 * Drives a TFTPClient through the TTarget interface. Every client call runs inside WithFtpErrors,
 * which turns the client's exceptions into ETargetError kinds and lets anything else pass through
 * unchanged. List takes each entry's UTC time from FtpItemTimeUTC. Stat asks for a single name
 * with MLST, or with SIZE and, when asked, MDTM. Store records when an upload finished, and
 * MdtmUTC measures the server's MDTM offset only from an answer that arrives within a minute of
 * that moment, so a Stat with time should follow a Store directly.
 */
#include "net/uFTPTarget.h"

#include <cmath>

#include "net/uFTPTime.h"
#include "platform/File.h"

namespace {

// TDateTime counts in days, so minutes convert through 1440.
constexpr double kMinutesPerDay = 1440.0;
// A store that took longer than this tells too little about when the server stamped the file.
constexpr double kQuickDays = 60.0 / 86400.0;

// For example, 550 gives Refused and 421 gives Again.
TTargetErrorKind ReplyKind(int code) {
  return code >= 500 ? TTargetErrorKind::Refused : TTargetErrorKind::Again;
}

}  // namespace

// Handlers are tried top to bottom, and anything that reaches the EFTPError handler becomes Again.
// Exceptions of other types leave unchanged.
void WithFtpErrors(const std::function<void()>& step) {
  try {
    step();
  } catch (const EFTPCancelled& e) {
    throw ETargetError(TTargetErrorKind::Cancelled, e.what());
  } catch (const EFTPLoginError& e) {
    throw ETargetError(TTargetErrorKind::Final, e.what(), e.ReplyCode());
  } catch (const EFTPReplyError& e) {
    throw ETargetError(ReplyKind(e.ReplyCode()), e.what(), e.ReplyCode());
  } catch (const EFTPAddressError& e) {
    throw ETargetError(TTargetErrorKind::Final, e.what());
  } catch (const EFTPUnavailable& e) {
    throw ETargetError(TTargetErrorKind::Final, e.what());
  } catch (const EFTPError& e) {
    throw ETargetError(TTargetErrorKind::Again, e.what());
  }
}

std::string TFTPTarget::Identity() const {
  const std::string scheme = FClient.UseTLS() ? "ftps://" : "ftp://";
  const std::string user = FClient.Username();
  // The user name goes in as typed but without anything that could end the line or the field.
  std::string clean;
  for (char c : user) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
  }
  // With no user name left, the identity is just scheme and host, with no "@".
  return scheme + (clean.empty() ? "" : clean + "@") + FClient.Host();
}

void TFTPTarget::Open() {
  WithFtpErrors([&] { FClient.Connect(); });
}

void TFTPTarget::Close() {
  FClient.Disconnect();
}

TTargetCapabilities TFTPTarget::Capabilities() const {
  TTargetCapabilities caps;
  caps.TimeSide = TTimeSide::LocalTakesTargetTime;
  // "HASH SHA-1;SHA-256*;MD5": the algorithms after the name, the current one marked.
  const std::string hash = ";" + FClient.FeatureArguments("HASH") + ";";
  const auto hashOffers = [&](const std::string& name) {
    return hash.find(";" + name + ";") != std::string::npos ||
           hash.find(";" + name + "*;") != std::string::npos;
  };
  if (FClient.OffersFeature("XSHA256") || hashOffers("SHA-256")) {
    caps.Checksums.push_back(platform::DigestKind::Sha256);
  }
  if (FClient.OffersFeature("XMD5") || hashOffers("MD5")) {
    caps.Checksums.push_back(platform::DigestKind::Md5);
  }
  return caps;
}

// A failed ChangeDir leads to MakeDir. A refused MakeDir is ignored, because the second ChangeDir
// decides; if that one is refused, its error goes out through WithFtpErrors.
void TFTPTarget::EnterFolder(const std::string& folder) {
  WithFtpErrors([&] {
    const std::string path = "/" + folder;
    try {
      FClient.ChangeDir(path);
    } catch (const EFTPReplyError&) {
      try {
        FClient.MakeDir(path);
      } catch (const EFTPReplyError&) {
        // Another run may have made it meanwhile; entering it tells.
      }
      FClient.ChangeDir(path);
    }
  });
}

std::vector<TTargetItem> TFTPTarget::List() {
  std::vector<TTargetItem> items;
  WithFtpErrors([&] {
    FClient.List();
    const TFTPListing listing = FClient.DirectoryListing();
    for (const TFTPListItem& entry : listing) {
      // Links and other kinds are left out. Folders get no time, so listing them never starts a
      // time probe.
      if (entry.ItemType != ikFile && entry.ItemType != ikFolder) continue;
      TTargetItem item;
      item.Name = entry.FileName;
      item.Size = entry.Size;
      item.IsFolder = entry.ItemType == ikFolder;
      // MLSD stamps carry seconds, while LIST shows only minutes.
      item.TimePrecisionSeconds = entry.ModifiedIsUTC ? 1 : 60;
      if (!item.IsFolder) item.TimeUTC = FtpItemTimeUTC(FClient, &entry, FLogger);
      items.push_back(item);
    }
  });
  return items;
}

std::optional<TTargetItem> TFTPTarget::Stat(const std::string& name, bool withTime) {
  std::optional<TTargetItem> found;
  WithFtpErrors([&] {
    if (FClient.UsesMLSD()) {
      TFTPListItem entry;
      // A name that is missing, or that is not a plain file, gives no item.
      if (!FClient.ListOne(name, entry) || entry.ItemType != ikFile) return;
      found = TTargetItem{name, entry.Size, entry.ModifiedDate, 1, false};
      return;
    }
    const std::optional<int64_t> size = FClient.SizeOf(name);
    if (!size) return;
    // Without withTime, no MDTM is sent and the time is 0.
    found = TTargetItem{name, *size, withTime ? MdtmUTC(name) : 0, 1, false};
  });
  return found;
}

platform::TDateTime TFTPTarget::MdtmUTC(const std::string& name) {
  const platform::TDateTime stamp = FClient.ModifiedTime(name);
  if (stamp == 0) return 0;
  const platform::TDateTime now = platform::NowUTC();
  // The offset is measured once, only from an answer arriving within one minute of the last
  // upload, and rounded to the quarter hour. For a stamp one hour ahead, (1/24) × 1440 / 15 = 4
  // steps gives 60 minutes. A stamp three minutes off gives 0.2 steps, which rounds to 0, and a
  // stored 0 is not measured again.
  if (!FMdtmOffset && FStoredAt != 0 && now - FStoredAt < kQuickDays) {
    FMdtmOffset = static_cast<int>(std::lround((stamp - now) * kMinutesPerDay / 15.0)) * 15;
  }
  // Until an offset is measured, MDTM answers are taken as UTC.
  return stamp - FMdtmOffset.value_or(0) / kMinutesPerDay;
}

void TFTPTarget::Store(const std::string& localFile, const std::string& name,
                       const TStoreProgress& progress) {
  WithFtpErrors([&] { FClient.Store(localFile, name); });
  // Reached only when the upload succeeded, since a failure leaves by exception first.
  FStoredAt = platform::NowUTC();
  if (progress) {
    int64_t size = 0;
    uint32_t error = 0;
    // Progress is reported once, as the whole size after the upload, and not at all if the local
    // size cannot be read.
    if (platform::FileSizeOfPath(localFile, size, error)) progress(size, size);
  }
}

void TFTPTarget::Rename(const std::string& from, const std::string& to) {
  WithFtpErrors([&] { FClient.Rename(from, to); });
}

void TFTPTarget::Delete(const std::string& name) {
  WithFtpErrors([&] { FClient.Delete(name); });
}

void TFTPTarget::MakeFolder(const std::string& name) {
  WithFtpErrors([&] { FClient.MakeDir(name); });
}

bool TFTPTarget::SetTime(const std::string&, platform::TDateTime) {
  return false;  // the local file takes the server's time instead
}

std::string TFTPTarget::Checksum(const std::string& name, platform::DigestKind kind,
                                 int64_t size) {
  std::string digest;
  WithFtpErrors([&] { digest = FClient.Checksum(name, kind, size); });
  return digest;
}

// The client uses this name and journal callback for the time-probe file.
void TFTPTarget::SetScratchName(const std::string& name, std::function<bool()> journal) {
  FClient.SetProbe(name, std::move(journal));
}
