// What a backup target (an FTP, FTPS or SFTP server; object storage later) offers the
// synchronisation: list a folder, store a local file under a name, rename, delete, make a
// folder, ask for one name at a cost that does not grow with the folder, and where the target
// has them set a time and compute a checksum. The synchronisation (net/uSync.h) decides what to
// write and keeps the safety rules; a target only carries the operations out and says how each
// failure is to be taken (ETargetError's kind). A target never logs and never shows a password.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Digest.h"

// How the synchronisation takes a failure of the target.
enum class TTargetErrorKind : uint8_t {
  Again,      // may go through on another attempt: a 4xx reply, a lost connection, a time-out
  Refused,    // the target refused the step and will refuse it again (e.g. FTP 550, 553)
  Final,      // no attempt can go through: log-in refused, unusable address, library missing
  Cancelled,  // the user stopped the run (Ctrl+C)
};

class ETargetError : public std::runtime_error {
 public:
  ETargetError(TTargetErrorKind kind, const std::string& message, int code = 0)
      : std::runtime_error(message), FKind(kind), FCode(code) {}
  TTargetErrorKind Kind() const { return FKind; }
  // The target's own code (an FTP reply code), 0 when none.
  int Code() const { return FCode; }

 private:
  TTargetErrorKind FKind;
  int FCode;
};

// One entry of a folder.
struct TTargetItem {
  std::string Name;
  int64_t Size = -1;                // -1: unknown
  platform::TDateTime TimeUTC = 0;  // 0: the target keeps or shows none
  int32_t TimePrecisionSeconds = 1;  // 60 where a listing shows minutes only
  bool IsFolder = false;
};

// Which side takes the other's time after an upload, so that the next run sees both equal.
enum class TTimeSide : uint8_t {
  LocalTakesTargetTime,  // FTP: the local file gets the time the server stamped
  TargetTakesLocalTime,  // the target can set a time (SFTP)
};

struct TTargetCapabilities {
  TTimeSide TimeSide = TTimeSide::LocalTakesTargetTime;
  // A store becomes visible only whole and checked by the target itself (an object store's PUT
  // with a checksum): no temporary name is needed.
  bool AtomicVerifiedStore = false;
  // Checksums the target computes of a stored file, best first.
  std::vector<platform::DigestKind> Checksums;
  // The listing gives each file's size and time; else they come from a look at each file that
  // may go up (Stat), and the listing gives names only.
  bool ListingShowsTimes = true;
};

// Bytes sent so far of a store, and its whole size.
using TStoreProgress = std::function<void(int64_t sent, int64_t total)>;

class TTarget {
 public:
  virtual ~TTarget() = default;

  // The target's address without any password (S6): the journal's and the messages' name of it.
  virtual std::string Identity() const = 0;
  // Connects (and logs in); Close ends the connection and is safe to call when there is none.
  virtual void Open() = 0;
  virtual void Close() = 0;
  // From another thread: ends what the target is doing now (connecting, waiting for the server)
  // and everything it is asked later as Cancelled, for good. Only Close may follow. For a
  // connection that is no longer needed; it writes nothing (S1).
  virtual void Interrupt() = 0;
  // Valid once Open succeeded.
  virtual TTargetCapabilities Capabilities() const = 0;

  // Makes folder (a path from the target's root, "" for the root) the current folder, creating
  // it when it does not exist.
  virtual void EnterFolder(const std::string& folder) = 0;
  // The entries of the current folder; times in UTC, whatever the target shows.
  virtual std::vector<TTargetItem> List() = 0;
  // One name of the current folder at a cost that does not depend on the folder's size; its time
  // only when withTime. None when the name does not exist.
  virtual std::optional<TTargetItem> Stat(const std::string& name, bool withTime) = 0;
  // Stores localFile under name in the current folder; a name that exists is replaced.
  // progress may be empty. A cancel (CancelTargets) ends it as a Cancelled error.
  virtual void Store(const std::string& localFile, const std::string& name,
                     const TStoreProgress& progress) = 0;
  // Renames within the current folder. Whether an existing to is replaced depends on the target;
  // a target that will not replace it refuses (Refused).
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  virtual void Delete(const std::string& name) = 0;
  virtual void MakeFolder(const std::string& name) = 0;
  // Sets name's time where the target can (TargetTakesLocalTime); false where it cannot.
  virtual bool SetTime(const std::string& name, platform::TDateTime utc) = 0;
  // The target's checksum of name as lower-case hexadecimal, for a kind of Capabilities();
  // empty when the target cannot give it after all. size bounds the time the target may take.
  virtual std::string Checksum(const std::string& name, platform::DigestKind kind,
                               int64_t size) = 0;
  // A name of the current folder that the target may write for its own needs (the FTP target's
  // time probe), only where no file of that name exists and only after journal has journalled it
  // (S2); journal raises ETargetError when it cannot.
  virtual void SetScratchName(const std::string& name, std::function<bool()> journal) = 0;
  // Whether the scratch name was written and could not be removed (its journal entry stays).
  virtual bool ScratchLeft() const = 0;
};

// Stops the stores and commands of every target at once, from any thread (Ctrl+C), until
// ClearTargetCancel.
void CancelTargets();
void ClearTargetCancel();
bool TargetCancelRequested();
