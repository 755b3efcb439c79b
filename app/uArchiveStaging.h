// Packing under a temporary name (S1, S2, S3, S7): the archiver writes
// "<archive>.quorvel-<token>.tmp" (journalled first), starting from a copy of the archive when
// an earlier Pack made it, and the archive takes the new contents only by a rename once the
// archiver has ended well. A Pack that fails, is interrupted, or is killed together with the
// program therefore never leaves a part under the archive's name, and an archive that existed
// before it stays exactly as it was. A later Pack removes what dead runs left behind, as far as
// the journal proves it theirs.
#pragma once

#include <string>

#include "files/uJournal.h"

class TArchiveStaging {
 public:
  // archive: the archive's complete path. journalFolder: where the transfer journal lives.
  TArchiveStaging(const std::string& archive, const std::string& journalFolder);
  // Discards the temporary archive unless it was committed.
  ~TArchiveStaging();
  TArchiveStaging(const TArchiveStaging&) = delete;
  TArchiveStaging& operator=(const TArchiveStaging&) = delete;

  // Removes dead runs' leftovers, journals the temporary name and, when the archive exists,
  // copies it there for the archiver to update. False with the reason: nothing may be packed.
  bool Begin(std::string& error);
  // The name the archiver writes; empty before Begin.
  const std::string& TemporaryName() const { return temporary_; }
  // Gives the temporary archive the real name, replacing the earlier one.
  bool Commit(std::string& error);
  // Removes the temporary archive and the archiver's own temporary files beside it; the
  // archive stays as it was.
  void Discard();

 private:
  std::string archive_;
  std::string temporary_;
  TTransferJournal journal_;
  bool begun_ = false;
};

// The journal's target name for names written while packing.
extern const char* const kPackTarget;

// Removes the temporary archive of the Pack in flight and the archiver's temporary files beside
// it (S7), for a run that is being ended from another thread while it packs: the archiver has
// been asked to end, and the run will not come back to its Pack. The journal line stays until a
// later run finds the names gone. Safe from any thread.
void DiscardPackInFlight();

// Removes the temporary archives (and the archiver's temporary files beside them) that runs
// which have ended left in any folder, and their journal lines. Runs alive are not touched.
void RemovePackLeftovers(TTransferJournal& journal);
