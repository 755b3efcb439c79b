// The FTP and FTPS target: TTarget over a TFTPClient. Entries come from MLSD where the server
// offers it, else from LIST with the server's time basis measured (net/uFTPTime.h). One name is
// asked for with MLST where offered, else with SIZE (and MDTM for its time), never with STAT or
// a listing, so every per-file command costs the same however full the folder is. Checksums
// where FEAT announces HASH, XSHA256 or XMD5. After an upload the local file takes the server's
// time. Reply codes map onto the error kinds: 4xx and lost connections Again, 5xx Refused, a
// refused log-in, an unusable address and a missing library Final. The passive fallback stays
// inside the client. The time probe's notice goes to the logger.
#pragma once

#include <optional>
#include <string>

#include "diag/uLogger.h"
#include "net/uFTPClient.h"
#include "net/uTarget.h"

class TFTPTarget : public TTarget {
 public:
  // client is configured (host, user, password, TLS) and outlives the target; logger may be null.
  TFTPTarget(TFTPClient& client, TLogger* logger) : FClient(client), FLogger(logger) {}

  std::string Identity() const override;
  void Open() override;
  void Close() override;
  void Interrupt() override { FClient.Interrupt(); }
  TTargetCapabilities Capabilities() const override;
  void EnterFolder(const std::string& folder) override;
  std::vector<TTargetItem> List() override;
  std::optional<TTargetItem> Stat(const std::string& name, bool withTime) override;
  void Store(const std::string& localFile, const std::string& name,
             const TStoreProgress& progress) override;
  void Rename(const std::string& from, const std::string& to) override;
  void Delete(const std::string& name) override;
  void MakeFolder(const std::string& name) override;
  bool SetTime(const std::string& name, platform::TDateTime utc) override;
  std::string Checksum(const std::string& name, platform::DigestKind kind, int64_t size) override;
  void SetScratchName(const std::string& name, std::function<bool()> journal) override;
  bool ScratchLeft() const override { return FClient.ProbeLeft(); }

 private:
  platform::TDateTime MdtmUTC(const std::string& name);

  TFTPClient& FClient;
  TLogger* FLogger;
  // MDTM is UTC by the standard, but some servers answer in their local time; measured on the
  // first file stored quickly, in minutes.
  std::optional<int> FMdtmOffset;
  platform::TDateTime FStoredAt = 0;
};

// Runs step and turns an EFTPError into the ETargetError of its kind.
void WithFtpErrors(const std::function<void()>& step);
