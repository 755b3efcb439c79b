/*
 * Keeps one shared text journal of the names runs write under temporary names, each run known by a
 * random token. Start picks a token and holds an exclusive lock on Runs/<token>.lock for the run's
 * life. Add and Remove take the journal-wide lock through JournalLock, read the whole journal, and
 * write it back through a temporary file renamed over it. Entries parses the lines and groups them
 * by token and folder; ClearEnded uses RunAlive to find runs that have ended, removes their
 * leftovers, and then drops their lines.
 */
#include "files/uJournal.h"

#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include "platform/Dir.h"
#include "platform/Error.h"
#include "platform/Paths.h"

namespace {

// Shared by NewJournalToken and IsJournalToken, so every new token passes the check.
constexpr size_t kTokenLength = 8;
// Another run holds the journal only for a read or a rewrite of a small file.
constexpr int kLockWaitMs = 10000;

}  // namespace

std::string NewJournalToken() {
  std::random_device device;
  // Only the lowest 32 bits reach the token: eight digits of four bits each, least significant
  // digit first.
  const uint64_t value = uint64_t{device()} << 32 | device();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (size_t i = 0; i < kTokenLength; ++i) token += kHex[(value >> (4 * i)) & 15];
  return token;
}

namespace {

// Opens path for writing with an exclusive lock, creating it when absent. If the file appeared or
// vanished between the check and the open, the second try flips CreateNew. False when neither try
// opens it.
bool OpenLocked(const std::string& path, platform::FileHandle& handle, uint32_t& error) {
  platform::FileOpenOptions options;
  options.Access = platform::FileAccess::Write;
  options.ExclusiveLock = true;
  options.CreateNew = !platform::FileExists(path);
  if (platform::OpenFile(path, options, handle, error)) return true;
  options.CreateNew = !options.CreateNew;  // made or removed meanwhile by another run
  return platform::OpenFile(path, options, handle, error);
}

// Always leaves handle invalid, so a second call does nothing; close errors are ignored.
void CloseQuietly(platform::FileHandle& handle) {
  uint32_t ignored = 0;
  if (handle != platform::kInvalidHandle) platform::CloseFile(handle, ignored);
  handle = platform::kInvalidHandle;
}

// The journal's lock for as long as it lives; waits a bounded time for another run (S5).
class JournalLock {
 public:
  explicit JournalLock(const std::string& journal) {
    // Retries every 10 ms until the deadline. If the lock never comes, handle_ stays invalid and
    // error_ keeps the last failure code for Held.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    while (!OpenLocked(journal + ".lock", handle_, error_) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~JournalLock() { CloseQuietly(handle_); }
  JournalLock(const JournalLock&) = delete;
  JournalLock& operator=(const JournalLock&) = delete;
  bool Held(std::string& error) const {
    if (handle_ == platform::kInvalidHandle) {
      error = "The transfer journal is locked: " + platform::SystemErrorText(error_);
    }
    return handle_ != platform::kInvalidHandle;
  }

 private:
  platform::FileHandle handle_ = platform::kInvalidHandle;
  uint32_t error_ = 0;
};

std::string ReadAll(const std::string& path) {
  platform::FileHandle handle = platform::kInvalidHandle;
  uint32_t error = 0;
  std::string text;
  // A missing or unreadable journal reads as empty text, so the first Add starts from nothing.
  if (!platform::OpenFile(path, {}, handle, error)) return text;
  char buffer[65536];
  int64_t done = 0;
  // Reads 64 KiB at a time until a read fails or returns no bytes.
  while (platform::ReadFile(handle, buffer, sizeof buffer, done, error) && done > 0) {
    text.append(buffer, static_cast<size_t>(done));
  }
  CloseQuietly(handle);
  return text;
}

struct Line {
  std::string Token, Target, Folder, Name;
};

// Splits the text on "\n", then each line on tab, and keeps only lines with exactly four fields
// whose first is a valid token. For example, a name holding a tab gives five fields and is
// dropped. Because Remove rewrites only parsed lines, any malformed line disappears at the next
// Remove.
std::vector<Line> ParseLines(const std::string& text) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line with no newline is still read.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
      fields.push_back(line.substr(from, tab - from));
    }
    fields.push_back(line.substr(from));
    if (fields.size() == 4 && IsJournalToken(fields[0])) {
      lines.push_back({fields[0], fields[1], fields[2], fields[3]});
    }
  }
  return lines;
}

// The inverse of ParseLines: four fields joined by tabs, ending in "\n".
std::string LineText(const Line& line) {
  return line.Token + "\t" + line.Target + "\t" + line.Folder + "\t" + line.Name + "\n";
}

bool HasLineBreakOrTab(const std::string& text) {
  return text.find_first_of("\t\r\n") != std::string::npos;
}

// Writes text to path through a temporary file renamed over it: a broken write leaves the old
// journal whole.
bool WriteWhole(const std::string& path, const std::string& text, const std::string& token,
                std::string& error) {
  // The temporary name carries the token, so two runs writing at once never share it. A leftover
  // from earlier is removed first because the open uses CreateNew.
  const std::string temporary = path + ".quorvel-" + token + ".tmp";
  platform::FileHandle handle = platform::kInvalidHandle;
  uint32_t code = 0;
  platform::RemoveFile(temporary, code);
  platform::FileOpenOptions options;
  options.Access = platform::FileAccess::Write;
  options.CreateNew = true;
  int64_t done = 0;
  // Open, write everything, then sync. The sync comes before the rename, so the file that takes
  // the journal's name already holds all its bytes.
  bool ok = platform::OpenFile(temporary, options, handle, code) &&
            platform::WriteFile(handle, text.data(), static_cast<int64_t>(text.size()), done,
                                code) &&
            platform::SyncFile(handle, code);
  // The handle is closed even after a failure, and a failed close also makes the write fail.
  if (handle != platform::kInvalidHandle) ok = platform::CloseFile(handle, code) && ok;
  ok = ok && platform::MoveFileReplacing(temporary, path, code);
  if (!ok) {
    error = "Cannot write the transfer journal " + path + ": " + platform::SystemErrorText(code);
    // On failure only the temporary is removed; the journal under its real name stays as it was.
    platform::RemoveFile(temporary, code);
  }
  return ok;
}

}  // namespace

// Exactly eight lower-case hex digits; upper case is refused. This keeps texts like "../x" from
// being built into a lock path in RunAlive.
bool IsJournalToken(const std::string& text) {
  if (text.size() != kTokenLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The journal's name is appended directly, so folder must end with its separator.
TTransferJournal::TTransferJournal(const std::string& folder)
    : folder_(folder), file_(folder + "Transfers.journal") {}

TTransferJournal::~TTransferJournal() {
  // An unstarted journal holds no lock file. The lock is released before its file is removed.
  if (runLock_ == platform::kInvalidHandle) return;
  CloseQuietly(runLock_);
  uint32_t ignored = 0;
  platform::RemoveFile(folder_ + "Runs" + platform::PathDelimiter() + token_ + ".lock", ignored);
}

bool TTransferJournal::Start(std::string& error) {
  // A second Start keeps the token it already has.
  if (runLock_ != platform::kInvalidHandle) return true;
  const std::string runs = folder_ + "Runs";
  uint32_t code = 0;
  // A folder made by another run between the checks counts as success because of the last
  // FolderExists.
  if (!platform::FolderExists(runs) && !platform::CreateFolder(runs, code) &&
      !platform::FolderExists(runs)) {
    error = "Cannot create the folder " + runs + ": " + platform::SystemErrorText(code);
    return false;
  }
  // Up to 100 random tokens are tried. CreateNew fails when Runs/<token>.lock already exists,
  // whether its run is alive or dead, and the next token is tried.
  for (int tries = 0; tries < 100; ++tries) {
    const std::string token = NewJournalToken();
    // A token of the journal may be a dead run's whose leftovers wait for their cleanup.
    if (ReadAll(file_).find(token + "\t") != std::string::npos) continue;
    platform::FileOpenOptions options;
    options.Access = platform::FileAccess::Write;
    options.CreateNew = true;
    options.ExclusiveLock = true;
    const std::string lock = runs + platform::PathDelimiter() + token + ".lock";
    if (platform::OpenFile(lock, options, runLock_, code)) {
      token_ = token;
      return true;
    }
  }
  // Reports the code of the last failed attempt.
  error = "Cannot take a lock in " + runs + ": " + platform::SystemErrorText(code);
  return false;
}

bool TTransferJournal::Add(const TJournalEntry& entry, std::string& error) {
  const JournalLock lock(file_);
  if (!lock.Held(error)) return false;
  std::string text = ReadAll(file_);
  // Without this newline, the first appended line would run into a last line that lacks one.
  if (!text.empty() && text.back() != '\n') text += '\n';
  // Each name is checked before anything is written, so a refused name leaves no part of the entry
  // in the journal. An entry with no names rewrites the journal unchanged.
  for (const std::string& name : entry.Names) {
    if (HasLineBreakOrTab(entry.Target) || HasLineBreakOrTab(entry.Folder) ||
        HasLineBreakOrTab(name)) {
      error = "A name with a line break or tab cannot be journalled: " + name;
      return false;
    }
    text += LineText({entry.Token, entry.Target, entry.Folder, name});
  }
  // The temporary file is named by this run's token, or by the entry's token when Start was not
  // called.
  return WriteWhole(file_, text, token_.empty() ? entry.Token : token_, error);
}

std::vector<TJournalEntry> TTransferJournal::Entries(const std::string& target,
                                                     const std::string& folder) const {
  std::vector<TJournalEntry> entries;
  for (TJournalEntry& entry : Entries(target)) {
    if (entry.Folder == folder) entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<TJournalEntry> TTransferJournal::Entries(const std::string& target) const {
  std::vector<TJournalEntry> entries;
  // Lines are grouped by token and folder, in the order each pair first appears. For example,
  // three lines of one token in folders "d/", "e/", "d/" give two entries.
  for (const Line& line : ParseLines(ReadAll(file_))) {
    if (line.Target != target) continue;
    TJournalEntry* entry = nullptr;
    // The entry is looked up again for each line rather than kept, because emplace_back may move
    // the entries and leave an old pointer dangling.
    for (TJournalEntry& e : entries) {
      if (e.Token == line.Token && e.Folder == line.Folder) entry = &e;
    }
    if (entry == nullptr) {
      entry = &entries.emplace_back(TJournalEntry{line.Token, target, line.Folder, {}});
    }
    entry->Names.push_back(line.Name);
  }
  return entries;
}

bool TTransferJournal::Remove(const std::string& token, const std::string& target,
                              const std::string& folder, std::string& error) {
  const JournalLock lock(file_);
  if (!lock.Held(error)) return false;
  std::string text;
  bool dropped = false;
  for (const Line& line : ParseLines(ReadAll(file_))) {
    const bool match = line.Token == token && line.Target == target && line.Folder == folder;
    dropped = dropped || match;
    if (!match) text += LineText(line);
  }
  // When no line matched, the journal is not rewritten and the result is true.
  return !dropped || WriteWhole(file_, text, token_.empty() ? token : token_, error);
}

bool TTransferJournal::RunAlive(const std::string& token) const {
  // This run's own token counts as alive without probing its lock.
  if (token == token_) return true;
  if (!IsJournalToken(token)) return false;
  const std::string lock = folder_ + "Runs" + platform::PathDelimiter() + token + ".lock";
  // A token with no lock file has no run.
  if (!platform::FileExists(lock)) return false;
  platform::FileHandle handle = platform::kInvalidHandle;
  platform::FileOpenOptions options;
  options.Access = platform::FileAccess::Write;
  options.ExclusiveLock = true;
  uint32_t error = 0;
  // Any failure to open is taken as the lock being held, so a lock that cannot be probed keeps its
  // run's names untouched.
  if (!platform::OpenFile(lock, options, handle, error)) return true;
  // Nobody holds it: its run has ended; the file is a leftover of a run that was killed.
  CloseQuietly(handle);
  platform::RemoveFile(lock, error);
  return false;
}

void TTransferJournal::ClearEnded(const std::vector<TJournalEntry>& entries,
                                  const TRemoveLeftover& removeLeftover) {
  for (const TJournalEntry& entry : entries) {
    if (entry.Token == token_ || RunAlive(entry.Token)) continue;
    bool gone = true;
    // removeLeftover is called for every name, even after one has failed, because the call comes
    // before "&& gone".
    for (const std::string& real : entry.Names) gone = removeLeftover(entry, real) && gone;
    std::string ignored;
    // If any leftover remains, the entry's lines stay, so a later run can try again.
    if (gone) Remove(entry.Token, entry.Target, entry.Folder, ignored);
  }
}
