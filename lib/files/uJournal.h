// The transfer journal: what this program is about to write under a temporary name, recorded in
// the user data folder before the first byte goes out, so that a later run can tell its own
// leftovers (temporary names, aside copies, time probes) from a user's files that only look
// like them (S2). One text file, "Transfers.journal", one line per name:
//   <token> TAB <target> TAB <folder> TAB <name>
// target never holds a password (S6). Runs at once append and rewrite it under a lock file
// ("Transfers.journal.lock"). Each run holds a lock on "Runs/<token>.lock" while it lives; the
// system releases it when the run ends, however it ends, so a token whose lock is held belongs
// to a run in flight and its names are not touched by others (S7).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/File.h"

// The names one run writes in one folder of one target.
struct TJournalEntry {
  std::string Token;
  std::string Target;  // e.g. "ftp://user@host:port", or "folder"
  std::string Folder;
  std::vector<std::string> Names;  // real names; their temporary forms derive from the token
};

class TTransferJournal {
 public:
  // folder: where the journal lives (the user data folder, with its separator).
  explicit TTransferJournal(const std::string& folder);
  // Releases the run's lock and removes its lock file.
  ~TTransferJournal();
  TTransferJournal(const TTransferJournal&) = delete;
  TTransferJournal& operator=(const TTransferJournal&) = delete;

  // Picks a token no other run holds and takes its lock; false with the reason when the journal
  // folder cannot be used (then nothing may be uploaded under a temporary name).
  bool Start(std::string& error);
  // Eight lower-case hexadecimal digits; empty before Start.
  const std::string& Token() const { return token_; }
  // Appends entry's names (of this run's token) under the lock. Writes: S2.
  bool Add(const TJournalEntry& entry, std::string& error);
  // Every entry of target and folder, of all runs.
  std::vector<TJournalEntry> Entries(const std::string& target, const std::string& folder) const;
  // Every entry of target in all its folders, of all runs: one per token and folder.
  std::vector<TJournalEntry> Entries(const std::string& target) const;
  // Drops the lines of token in target and folder. Writes: S2.
  bool Remove(const std::string& token, const std::string& target, const std::string& folder,
              std::string& error);
  // Whether the run of token still lives (holds its lock). This run's own token lives.
  bool RunAlive(const std::string& token) const;
  // Clears what runs that have ended left among entries (of one target): removeLeftover is called
  // for each real name of such an entry and says whether its leftover is gone; an entry whose
  // leftovers are all gone leaves the journal. Entries of this run and of runs alive stay.
  using TRemoveLeftover =
      std::function<bool(const TJournalEntry& entry, const std::string& realName)>;
  void ClearEnded(const std::vector<TJournalEntry>& entries,
                  const TRemoveLeftover& removeLeftover);

  const std::string& FileName() const { return file_; }

 private:
  std::string folder_;
  std::string file_;
  std::string token_;
  platform::FileHandle runLock_ = platform::kInvalidHandle;
};

// Whether text is a token as Start makes them.
bool IsJournalToken(const std::string& text);
// A new token: eight lower-case hex digits drawn at random.
std::string NewJournalToken();
