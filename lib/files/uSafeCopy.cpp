#include "files/uSafeCopy.h"

#include "files/uTransferNames.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kFolderTarget = "folder";

std::string FolderOf(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !platform::IsFolderSeparator(path[end - 1])) --end;
  return path.substr(0, end);
}

// Temporary copies of name that runs which have ended left in folder, and their journal lines.
void RemoveLeftovers(TTransferJournal& journal, const std::string& folder,
                     const std::string& name) {
  journal.ClearEnded(journal.Entries(kFolderTarget, folder),
                     [&](const TJournalEntry& entry, const std::string& real) {
                       const std::string leftover =
                           folder + TemporaryTransferName(real, entry.Token);
                       uint32_t code = 0;
                       if (real == name && platform::FileExists(leftover)) {
                         platform::RemoveFile(leftover, code);
                       }
                       return !platform::FileExists(leftover);
                     });
}

bool Fail(const std::string& action, uint32_t code, std::string& error) {
  error = action + ": " + platform::SystemErrorText(code);
  return false;
}

}  // namespace

bool CopyFileReplacing(const std::string& source, const std::string& dest,
                       TTransferJournal& journal, std::string& error) {
  const std::string folder = FolderOf(dest);
  const std::string name = dest.substr(folder.size());
  RemoveLeftovers(journal, folder, name);
  if (!journal.Add({journal.Token(), kFolderTarget, folder, {name}}, error)) return false;
  const std::string temporary = folder + TemporaryTransferName(name, journal.Token());
  uint32_t code = 0;
  int64_t expected = 0, copied = -1;
  bool ok = platform::FileSizeOfPath(source, expected, code) ||
            Fail("Cannot read " + source, code, error);
  ok = ok && (platform::CopyFileToNew(source, temporary, code) ||
              Fail("Cannot copy " + source + " to " + temporary, code, error));
  ok = ok && platform::FileSizeOfPath(temporary, copied, code) && copied == expected;
  if (ok) platform::MakeOwnerWritable(dest);
  ok = ok && (platform::MoveFileReplacing(temporary, dest, code) ||
              Fail("Cannot rename " + temporary + " to " + dest, code, error));
  if (!ok && error.empty()) {
    error = "Cannot copy " + source + ": " + temporary + " holds " + std::to_string(copied) +
            " of its " + std::to_string(expected) + " bytes.";
  }
  if (!ok) platform::RemoveFile(temporary, code);
  if (ok || !platform::FileExists(temporary)) {
    std::string ignored;
    journal.Remove(journal.Token(), kFolderTarget, folder, ignored);
  }
  return ok;
}
