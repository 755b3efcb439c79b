/*
 * Packs under a journalled temporary name so that the archive itself changes only by one replacing
 * move. Begin clears leftovers of ended runs, writes the journal line before any file exists, and
 * copies an existing archive to the temporary name for the archiver to update. Commit moves the
 * result over the archive, and Discard removes it; both end by dropping the journal line. One
 * process-wide record under a mutex names the temporary archive of the current Pack, so that
 * DiscardPackInFlight can remove it from another thread.
 */
#include "uArchiveStaging.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "files/uPaths.h"
#include "files/uTransferNames.h"
#include "platform/Dir.h"
#include "platform/Error.h"
#include "platform/File.h"

const char* const kPackTarget = "pack";

namespace {

// The archiver's own temporary file of an archive it updates: "<archive>.tmp", or with a
// number after it when that name was taken.
bool IsArchiverTemporary(const std::string& name, const std::string& archiveName) {
  // The tail after "<archive>.tmp" may be empty or digits only: for "x.7z.tmp" the file
  // "x.7z.tmp.tmp" matches, "x.7z.tmp.tmp12" matches, "x.7z.tmp.bak" does not.
  const std::string start = archiveName + ".tmp";
  if (!name.starts_with(start)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Removes a temporary archive and the archiver's temporary files beside it; true when none
// is left (a folder that is gone holds none).
bool RemoveStaged(const std::string& folder, const std::string& temporaryName) {
  std::vector<platform::DirEntry> entries;
  uint32_t code = 0;
  // When the folder cannot be listed, the names count as gone only if the folder itself no longer
  // exists.
  if (!platform::ListFolder(folder, entries, code)) return !platform::FolderExists(folder);
  bool gone = true;
  for (const platform::DirEntry& entry : entries) {
    if (entry.IsFolder) continue;
    if (entry.Name != temporaryName && !IsArchiverTemporary(entry.Name, temporaryName)) continue;
    const std::string path = folder + entry.Name;
    // The removal runs before "&& gone", so every matching file is tried even after an earlier one
    // failed; a file that has vanished meanwhile counts as removed.
    gone = (platform::RemoveFile(path, code) || !platform::FileExists(path)) && gone;
  }
  return gone;
}

// The temporary archive of the Pack in flight, for DiscardPackInFlight.
struct TInFlight {
  std::mutex Lock;
  std::string Folder;
  std::string Name;
};

TInFlight& InFlight() {
  static TInFlight inFlight;
  return inFlight;
}

void SetInFlight(const std::string& folder, const std::string& name) {
  TInFlight& inFlight = InFlight();
  const std::lock_guard<std::mutex> lock(inFlight.Lock);
  inFlight.Folder = folder;
  inFlight.Name = name;
}

}  // namespace

TArchiveStaging::TArchiveStaging(const std::string& archive, const std::string& journalFolder)
    : archive_(archive), journal_(journalFolder) {}

TArchiveStaging::~TArchiveStaging() {
  if (begun_) Discard();
}

bool TArchiveStaging::Begin(std::string& error) {
  if (!journal_.Start(error)) return false;
  RemovePackLeftovers(journal_);
  const std::string folder = ExtractPath(archive_);
  const std::string name = ExtractFileName(archive_);
  // The journal line is written before any file under the temporary name exists, so a run killed
  // after this point leaves nothing the journal cannot account for.
  if (!journal_.Add({journal_.Token(), kPackTarget, folder, {name}}, error)) return false;
  temporary_ = folder + TemporaryTransferName(name, journal_.Token());
  // Set before the copy so that a failing copy still leaves the destructor to discard whatever was
  // made.
  begun_ = true;
  SetInFlight(folder, ExtractFileName(temporary_));
  uint32_t code = 0;
  // With no archive yet there is nothing to copy, and the archiver creates the temporary archive
  // itself.
  if (platform::FileExists(archive_) && !platform::CopyFileToNew(archive_, temporary_, code)) {
    error = "Cannot copy " + archive_ + " to " + temporary_ + ": " +
            platform::SystemErrorText(code);
    return false;
  }
  return true;
}

bool TArchiveStaging::Commit(std::string& error) {
  uint32_t code = 0;
  if (platform::FileExists(archive_)) platform::MakeOwnerWritable(archive_);
  if (!platform::MoveFileReplacing(temporary_, archive_, code)) {
    error = "Cannot rename " + temporary_ + " to " + archive_ + ": " +
            platform::SystemErrorText(code);
    return false;
  }
  // The temporary archive now carries the real name, so this removes only the archiver's own
  // temporary files and the journal line.
  Discard();  // the archiver's temporary files, should it have left any
  return true;
}

void TArchiveStaging::Discard() {
  if (!begun_) return;
  const std::string folder = ExtractPath(archive_);
  // If a file cannot be removed, begun_ stays true and the journal line stays, so the destructor
  // tries again.
  if (!RemoveStaged(folder, ExtractFileName(temporary_))) return;
  begun_ = false;
  SetInFlight({}, {});
  std::string ignored;
  journal_.Remove(journal_.Token(), kPackTarget, folder, ignored);
}

void DiscardPackInFlight() {
  TInFlight& inFlight = InFlight();
  const std::lock_guard<std::mutex> lock(inFlight.Lock);
  // The record and the journal line are left as they are.
  if (!inFlight.Name.empty()) RemoveStaged(inFlight.Folder, inFlight.Name);
}

void RemovePackLeftovers(TTransferJournal& journal) {
  journal.ClearEnded(journal.Entries(kPackTarget),
                     [](const TJournalEntry& entry, const std::string& real) {
                       // RemoveStaged's true for a folder that no longer exists lets a line whose
                       // folder was deleted be cleared as well.
                       return RemoveStaged(entry.Folder, TemporaryTransferName(real, entry.Token));
                     });
}
