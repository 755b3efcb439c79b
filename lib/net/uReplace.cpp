#include "net/uReplace.h"

#include <optional>
#include <vector>

#include "files/uTransferNames.h"
#include "platform/Digest.h"
#include "platform/File.h"

namespace {

void Log(TLogger* logger, const std::string& text, TMessageLevel level) {
  if (logger != nullptr) logger->Add(text, level);
}

// A step whose failure changes nothing that matters: a temporary copy that stays is journalled
// and goes with a later cleanup.
void DeleteQuietly(TTarget& target, const std::string& name) {
  try {
    target.Delete(name);
  } catch (const ETargetError& e) {
    if (e.Kind() == TTargetErrorKind::Cancelled) throw;
  }
}

[[noreturn]] void Refuse(const std::string& text) {
  throw ETargetError(TTargetErrorKind::Final, text);
}

// The target's checksum of name in the first of its kinds that it computes; empty when it
// computes none of them.
std::string TargetChecksum(TTarget& target, const std::vector<platform::DigestKind>& kinds,
                           const std::string& name, int64_t size, platform::DigestKind& kind) {
  for (const platform::DigestKind offered : kinds) {
    try {
      std::string remote = target.Checksum(name, offered, size);
      if (remote.empty()) continue;
      kind = offered;
      return remote;
    } catch (const ETargetError& e) {
      if (e.Kind() != TTargetErrorKind::Refused) throw;
    }
  }
  return {};
}

// Empty when the target's checksum matches the local file's, or the target offers none; else
// why not. A target that offers checksums but computes none for this copy proves nothing about
// it (the size it reports may be as wrong as the checksum it keeps back): no attempt does better (S1).
std::string ChecksumMismatch(TTarget& target, const std::string& localFile,
                             const std::string& name, int64_t size, bool& noProof) {
  const TTargetCapabilities caps = target.Capabilities();
  if (caps.Checksums.empty()) return {};
  platform::DigestKind kind = caps.Checksums.front();
  const std::string remote = TargetChecksum(target, caps.Checksums, name, size, kind);
  if (remote.empty()) {
    noProof = true;
    return "the server offers checksums but computes none for the new copy, so it cannot be "
           "checked";
  }
  std::string local;
  uint32_t error = 0;
  if (!platform::FileDigest(localFile, kind, local, error)) {
    throw ETargetError(TTargetErrorKind::Again, "Cannot read " + localFile + " for its checksum.");
  }
  return local == remote ? std::string() : "its checksum differs";
}

// The stored copy, checked against the local file; a wrong temporary copy is deleted (never one
// under the real name).
TTargetItem Verify(TTarget& target, const std::string& localFile, const std::string& temporary,
                   int64_t size, bool isTemporary) {
  const bool withTime = target.Capabilities().TimeSide == TTimeSide::LocalTakesTargetTime;
  // Size and time first, at once after the store: a server whose MDTM answers in its own zone
  // is measured only then, and the checksum of a large archive takes minutes.
  const std::optional<TTargetItem> item = target.Stat(temporary, withTime);
  std::string wrong;
  bool noProof = false;
  if (!item) {
    wrong = "it is missing";
  } else if (item->Size != size) {
    wrong = "the server holds " + std::to_string(item->Size) + " of its " + std::to_string(size) +
            " bytes";
  } else if (size > 0) {
    // An empty copy is proven by its size alone: servers compute no checksum of nothing
    // (mod_digest's XSHA256 and XMD5 refuse it).
    wrong = ChecksumMismatch(target, localFile, temporary, size, noProof);
  }
  if (wrong.empty()) return *item;
  if (isTemporary) DeleteQuietly(target, temporary);
  throw ETargetError(noProof ? TTargetErrorKind::Final : TTargetErrorKind::Again,
                     "Cannot upload " + localFile + ": " + wrong + ".");
}

// Renames the aside copy back after a refused step; false when that failed too.
bool RenameBack(TTarget& target, const std::string& aside, const std::string& name) {
  try {
    target.Rename(aside, name);
    return true;
  } catch (const ETargetError& e) {
    if (e.Kind() == TTargetErrorKind::Cancelled) throw;
    return false;
  }
}

// The target would not rename over name: the old copy steps aside for the new one.
void SwapAside(TTarget& target, const std::string& temporary, const std::string& name,
               const std::string& token, int64_t size, const std::string& refusal,
               TLogger* logger, int32_t& warnings) {
  const std::string failed = refusal + "; the old copy of " + name + " stays.";
  if (!target.Stat(name, false)) {
    DeleteQuietly(target, temporary);
    Refuse(failed);
  }
  const std::string aside = AsideTransferName(name, token);
  try {
    target.Rename(name, aside);
  } catch (const ETargetError& e) {
    if (e.Kind() != TTargetErrorKind::Refused) throw;
    DeleteQuietly(target, temporary);
    Refuse(failed);
  }
  try {
    target.Rename(temporary, name);
  } catch (const ETargetError& e) {
    if (!RenameBack(target, aside, name)) throw;
    DeleteQuietly(target, temporary);
    if (e.Kind() != TTargetErrorKind::Refused) throw;
    Refuse(failed);
  }
  const std::optional<TTargetItem> now = target.Stat(name, false);
  if (!now || now->Size != size) {
    Refuse("After the rename " + name + " does not show its " + std::to_string(size) +
           " bytes; the old copy stays as " + aside + ".");
  }
  try {
    target.Delete(aside);
  } catch (const ETargetError& e) {
    if (e.Kind() != TTargetErrorKind::Refused) throw;
    ++warnings;
    Log(logger, "Cannot delete the old copy " + aside + ": " + e.what(), mlWarning);
  }
}

}  // namespace

TTargetItem ReplaceFile(TTarget& target, const std::string& localFile, const std::string& name,
                        const std::string& token, TLogger* logger, int32_t& warnings) {
  int64_t size = 0;
  uint32_t error = 0;
  if (!platform::FileSizeOfPath(localFile, size, error)) {
    throw ETargetError(TTargetErrorKind::Again, "Cannot read the size of " + localFile + ".");
  }
  // A target that checks a store itself and shows it only whole needs no temporary name.
  const bool atomic = target.Capabilities().AtomicVerifiedStore;
  const std::string temporary = atomic ? name : UploadTransferName(name, token);
  try {
    target.Store(localFile, temporary, {});
  } catch (const ETargetError& e) {
    // What arrived of it; a target that refuses changes nothing.
    if (e.Kind() != TTargetErrorKind::Cancelled && !atomic) DeleteQuietly(target, temporary);
    throw;
  }
  TTargetItem item = Verify(target, localFile, temporary, size, !atomic);
  if (atomic) return item;
  try {
    target.Rename(temporary, name);
  } catch (const ETargetError& e) {
    if (e.Kind() != TTargetErrorKind::Refused) throw;
    SwapAside(target, temporary, name, token, size, e.what(), logger, warnings);
  }
  item.Name = name;
  return item;
}
