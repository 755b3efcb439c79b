/*
 * Copies a file over its destination through a temporary name in the same folder. The copy is
 * recorded in the transfer journal under target "folder" before it starts, so a later run can
 * remove it if this one dies. A process-wide record of the copy in flight, guarded by a mutex,
 * lets DiscardCopyInFlight remove that temporary or keep it from being made once the run is
 * ending. ClaimCopyInFlight registers the temporary as the platform copy creates it, and
 * ReleaseCopyInFlight clears it afterwards.
 */
#include "files/uSafeCopy.h"

#include <functional>
#include <mutex>

#include "files/uTransferNames.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kFolderTarget = "folder";

// Keeps everything up to and including the last separator, or "" for a bare name; then
// dest.substr(folder.size()) is the whole name.
std::string FolderOf(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !platform::IsFolderSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

// Temporary copies of name that runs which have ended left in folder, and their journal lines.
void RemoveLeftovers(TTransferJournal& journal, const std::string& folder,
                     const std::string& name) {
  journal.ClearEnded(journal.Entries(kFolderTarget, folder), [&](const TJournalEntry& entry,
                                                                 const std::string& real) {
    const std::string leftover = folder + TemporaryTransferName(real, entry.Token);
    uint32_t code = 0;
    // Only the leftover of the name being copied now is removed. For other names the lambda just
    // reports whether their leftover is gone, so such an entry stays in the journal until those
    // names are copied again.
    if (real == name && platform::FileExists(leftover)) {
      platform::RemoveFile(leftover, code);
    }
    return !platform::FileExists(leftover);
  });
}

// The temporary copy being written now, for DiscardCopyInFlight. It is named, under the lock,
// as it is made: the discard then either removes it or keeps it from being made at all. Once the
// run is being ended no copy starts, so none is left behind by a copy that began meanwhile.
struct TCopyInFlight {
  std::mutex Lock;
  std::string Temporary;
  bool Ending = false;
};

TCopyInFlight& CopyInFlight() {
  // A function-local static, shared by every thread of the process.
  static TCopyInFlight inFlight;
  return inFlight;
}

bool RunEnding() {
  TCopyInFlight& inFlight = CopyInFlight();
  const std::lock_guard<std::mutex> lock(inFlight.Lock);
  return inFlight.Ending;
}

bool Fail(const std::string& action, uint32_t code, std::string& error) {
  error = action + ": " + platform::SystemErrorText(code);
  return false;
}

bool Ended(const std::string& source, const std::string& dest, std::string& error) {
  error = "Cannot copy " + source + " to " + dest + ": the run is being ended.";
  return false;
}

bool CopyToTemporary(const std::string& source, const std::string& dest,
                     const std::string& temporary, std::string& error) {
  uint32_t code = 0;
  if (platform::CopyFileToNew(source, temporary, code, ClaimCopyInFlight(temporary))) return true;
  // kCopyRefused is reported as the run ending, not as a system error.
  if (code == platform::kCopyRefused) return Ended(source, dest, error);
  return Fail("Cannot copy " + source + " to " + temporary, code, error);
}

}  // namespace

platform::CreationGuard ClaimCopyInFlight(const std::string& temporary) {
  // create runs under the lock. DiscardCopyInFlight therefore either finds Temporary set and
  // removes the file, or sets Ending first, and then create is never called.
  return [temporary](const std::function<void()>& create) {
    TCopyInFlight& inFlight = CopyInFlight();
    const std::lock_guard<std::mutex> lock(inFlight.Lock);
    if (inFlight.Ending) return;
    inFlight.Temporary = temporary;
    create();
  };
}

void ReleaseCopyInFlight() {
  TCopyInFlight& inFlight = CopyInFlight();
  const std::lock_guard<std::mutex> lock(inFlight.Lock);
  inFlight.Temporary.clear();
}

bool CopyFileReplacing(const std::string& source, const std::string& dest,
                       TTransferJournal& journal, std::string& error) {
  const std::string folder = FolderOf(dest);
  const std::string name = dest.substr(folder.size());
  RemoveLeftovers(journal, folder, name);
  const std::string temporary = folder + TemporaryTransferName(name, journal.Token());
  // Checked before the journal line is added, so an ending run adds no line.
  if (RunEnding()) return Ended(source, dest, error);
  // The line is in the journal before the first byte is written.
  if (!journal.Add({journal.Token(), kFolderTarget, folder, {name}}, error)) return false;
  uint32_t code = 0;
  // copied stays -1 in the message when the temporary's size cannot be read.
  int64_t expected = 0, copied = -1;
  bool ok = platform::FileSizeOfPath(source, expected, code) ||
            Fail("Cannot read " + source, code, error);
  ok = ok && CopyToTemporary(source, dest, temporary, error);
  // A size mismatch leaves error empty, so the message below is built from copied and expected.
  ok = ok && platform::FileSizeOfPath(temporary, copied, code) && copied == expected;
  if (ok) platform::MakeOwnerWritable(dest);
  ok = ok && (platform::MoveFileReplacing(temporary, dest, code) ||
              Fail("Cannot rename " + temporary + " to " + dest, code, error));
  if (!ok && error.empty()) {
    error = "Cannot copy " + source + ": " + temporary + " holds " + std::to_string(copied) +
            " of its " + std::to_string(expected) + " bytes.";
  }
  if (!ok) platform::RemoveFile(temporary, code);
  ReleaseCopyInFlight();
  // The journal line goes only when the temporary is gone, moved on success or removed on failure.
  // If the removal failed, the line stays for a later run's RemoveLeftovers.
  if (ok || !platform::FileExists(temporary)) {
    std::string ignored;
    journal.Remove(journal.Token(), kFolderTarget, folder, ignored);
  }
  return ok;
}

void DiscardCopyInFlight() {
  TCopyInFlight& inFlight = CopyInFlight();
  const std::lock_guard<std::mutex> lock(inFlight.Lock);
  // Ending is never reset, so every later copy in this process fails with Ended.
  inFlight.Ending = true;
  uint32_t code = 0;
  if (!inFlight.Temporary.empty()) platform::RemoveFile(inFlight.Temporary, code);
}
