#include "net/uCleanup.h"

#include <algorithm>

#include "files/uTransferNames.h"

namespace {

void Warn(TUploadJob& job, const std::string& text) {
  ++job.Report.Warnings;
  if (job.Logger != nullptr) job.Logger->Add(text, mlWarning);
}

const TJournalEntry* FindEntry(const std::vector<TJournalEntry>& entries,
                               const std::string& token) {
  for (const TJournalEntry& entry : entries) {
    if (entry.Token == token) return &entry;
  }
  return nullptr;
}

// Whether the journal proves the name ours and this Copy may act on it: a leftover of a name
// that this Copy uploads (or of the time probe), or an aside copy whose real name is missing,
// which goes back to its name whatever this Copy uploads (S1).
bool Journalled(const std::vector<TJournalEntry>& entries, const TTransferName& parsed,
                const std::set<std::string>& uploads, bool realMissing) {
  const TJournalEntry* entry = FindEntry(entries, parsed.Token);
  if (entry == nullptr) return false;
  const bool restore = parsed.Kind == TTransferKind::Aside && realMissing;
  const bool ours = uploads.contains(parsed.Real) || parsed.Real == kTimeProbeBase || restore;
  return ours && std::find(entry->Names.begin(), entry->Names.end(), parsed.Real) !=
                     entry->Names.end();
}

// Whether the Copy may clean one more name; warns once when not.
bool TakeBudget(TUploadJob& job) {
  if (job.CleanupStopped) return false;
  const auto spent = job.CleanupSpent + (std::chrono::steady_clock::now() - job.CleanupSince);
  if (job.CleanedNames >= job.CleanupMaxNames || spent >= job.CleanupMaxTime) {
    job.CleanupStopped = true;
    Warn(job, "Cleanup of earlier uploads stopped after " + std::to_string(job.CleanedNames) +
                  " names; the rest waits for the next Copy.");
    return false;
  }
  ++job.CleanedNames;
  return true;
}

std::vector<TTargetItem>::iterator FindItem(std::vector<TTargetItem>& items,
                                            const std::string& name) {
  return std::find_if(items.begin(), items.end(),
                      [&](const TTargetItem& item) { return item.Name == name; });
}

// Deletes a leftover, or renames an aside copy back to its missing real name. False when the
// target refused (the name stays, journalled).
bool CleanOne(TUploadJob& job, std::vector<TTargetItem>& items, const TTargetItem& item,
              const TTransferName& parsed) {
  try {
    if (parsed.Kind == TTransferKind::Aside && FindItem(items, parsed.Real) == items.end()) {
      job.Target.Rename(item.Name, parsed.Real);
      TTargetItem back = item;
      back.Name = parsed.Real;
      items.push_back(back);
    } else {
      job.Target.Delete(item.Name);
    }
    items.erase(FindItem(items, item.Name));
    return true;
  } catch (const ETargetError& e) {
    if (e.Kind() != TTargetErrorKind::Refused) throw;
    Warn(job, "Cannot clean up " + item.Name + ": " + e.what());
    return false;
  }
}

// Drops the journal entries of ended runs that have no names left in items, within the
// Copy's bounds.
void DropFinishedEntries(TUploadJob& job, const std::string& folder,
                         const std::vector<TJournalEntry>& entries,
                         const std::vector<TTargetItem>& items) {
  const std::string target = job.Target.Identity();
  for (const TJournalEntry& entry : entries) {
    if (entry.Token == job.Journal.Token() || job.Journal.RunAlive(entry.Token)) continue;
    const bool left = std::any_of(items.begin(), items.end(), [&](const TTargetItem& item) {
      TTransferName parsed;
      return ParseTransferName(item.Name, parsed) && parsed.Token == entry.Token;
    });
    if (left) continue;
    // Each drop rewrites the journal: it counts against the Copy's bounds like a deletion (S5).
    if (!TakeBudget(job)) return;
    std::string error;
    if (!job.Journal.Remove(entry.Token, target, folder, error)) Warn(job, error);
  }
}

}  // namespace

void CleanUpLeftovers(TUploadJob& job, const std::string& folder, std::vector<TTargetItem>& items,
                      const std::set<std::string>& uploads) {
  job.CleanupSince = std::chrono::steady_clock::now();
  // The time taken counts whether this folder's cleanup ends normally or by an error.
  struct Spent {
    TUploadJob& job;
    ~Spent() { job.CleanupSpent += std::chrono::steady_clock::now() - job.CleanupSince; }
  } spent{job};
  const std::vector<TJournalEntry> entries = job.Journal.Entries(job.Target.Identity(), folder);
  const std::vector<TTargetItem> listed = items;
  for (const TTargetItem& item : listed) {
    TTransferName parsed;
    if (item.IsFolder || !ParseTransferName(item.Name, parsed)) continue;
    const bool realMissing = FindItem(items, parsed.Real) == items.end();
    if (!Journalled(entries, parsed, uploads, realMissing)) {
      if (!job.LookAlikeWarned) {
        Warn(job, item.Name + " looks like a temporary file of Quorvel but is not in its "
                              "journal: it is left alone.");
      }
      job.LookAlikeWarned = true;
      continue;
    }
    if (parsed.Token != job.Journal.Token() && job.Journal.RunAlive(parsed.Token)) continue;
    if (!TakeBudget(job)) break;
    CleanOne(job, items, item, parsed);
  }
  DropFinishedEntries(job, folder, entries, items);
}
