// The upload side of net/uSync.h: which files go up, the journal entry of each folder before its
// first byte, cleanup, then the replace protocol per file.
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "files/uCharset.h"
#include "files/uFiles.h"
#include "net/uCleanup.h"
#include "net/uFTP.h"
#include "net/uReplace.h"
#include "net/uSync.h"
#include "files/uTransferNames.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "text/uOutputFormat.h"
#include "text/uStrings.h"

namespace {

void Log(TLogger* logger, const std::string& text, TMessageLevel level) {
  if (logger != nullptr) logger->Add(text, level);
}

std::string TimeText(platform::TDateTime time) {
  return DateTimeToText(time, 0, osPlain);
}

// A local file's size (-1 when it cannot be read) and time (0 then), from one look at it: a
// folder of thousands of files where nothing changed costs little more than its listing.
struct TLocalFile {
  int64_t Size = -1;
  platform::TDateTime TimeUTC = 0;
};

TLocalFile LookAt(const std::string& fileName) {
  TLocalFile file;
  int64_t size = 0;
  int64_t lastWrite = 0;
  uint32_t error = 0;
  if (!platform::FileSizeAndTimeOfPath(fileName, size, lastWrite, error)) return file;
  file.Size = size;
  file.TimeUTC = FileTimeToUTC(lastWrite);
  return file;
}

// A picture of unchanged size is taken as unchanged: picture tools rewrite metadata dates.
bool IsPicture(const std::string& fileName) {
  const std::string ext = UpperCase(ExtractFileExt(fileName));
  return ext == ".JPG" || ext == ".JPEG" || ext == ".PNG";
}

// Why a file goes up, or not.
enum class TUploadRule : uint8_t { Skip, Missing, Older, OtherSize, Future };

// A server time more than this far ahead of the clock here is wrong (a broken or hostile server):
// it cannot show the copy to be current, or no later change of the same size would go up again.
constexpr double kFutureDays = 1.0;

// An interrupted transfer leaves a shorter copy that is newer than its source; the times alone
// would keep it for good. A size that cannot be read (-1) decides nothing.
TUploadRule UploadRule(const std::string& localFile, int64_t localSize, const TTargetItem* remote,
                       platform::TDateTime localTime) {
  if (remote == nullptr || remote->TimeUTC == 0) return TUploadRule::Missing;
  if (remote->TimeUTC > platform::NowUTC() + kFutureDays) return TUploadRule::Future;
  const bool newer =
      FileDateOrder(remote->TimeUTC + kSyncToleranceDays) < FileDateOrder(localTime);
  if (newer && !(localSize == remote->Size && IsPicture(localFile))) return TUploadRule::Older;
  return localSize >= 0 && localSize != remote->Size ? TUploadRule::OtherSize : TUploadRule::Skip;
}

// The entries of a listing by name, so that a folder of thousands of files costs each file one
// look-up rather than a pass over the listing.
class TItemIndex {
 public:
  // locals: the names of the local files.
  TItemIndex(const std::vector<TTargetItem>& items, const std::set<std::string>& locals)
      : FLocals(locals) {
    for (const TTargetItem& item : items) {
      FExact.emplace(item.Name, &item);
      FFolded.emplace(UpperCase(item.Name), &item);
    }
  }
  // The entry of that name, else the first whose name differs only in case (servers on Windows
  // fold case), unless a local file has that entry's very name: on a server that keeps case it
  // is that file's copy, and taking it for this one's would skip this file for good (S3).
  const TTargetItem* Find(const std::string& name) const {
    if (const auto exact = FExact.find(name); exact != FExact.end()) return exact->second;
    const auto folded = FFolded.find(UpperCase(name));
    if (folded == FFolded.end() || FLocals.contains(folded->second->Name)) return nullptr;
    return folded->second;
  }

 private:
  const std::set<std::string>& FLocals;
  std::unordered_map<std::string, const TTargetItem*> FExact;
  std::unordered_map<std::string, const TTargetItem*> FFolded;
};

// Logs the decision; true when the file goes up. size: the file's size as looked at (-1: not
// read).
bool Decide(TUploadJob& job, const std::string& localFile, const TTargetItem* remote,
            int64_t& size) {
  const TLocalFile local = LookAt(localFile);
  size = local.Size;
  const platform::TDateTime localTime = WithoutSeconds(local.TimeUTC);
  const bool toTheSecond = remote != nullptr && remote->TimePrecisionSeconds <= 1;
  const TUploadRule rule =
      UploadRule(localFile, local.Size, remote, toTheSecond ? local.TimeUTC : localTime);
  const bool upload = rule != TUploadRule::Skip;
  std::string message =
      (upload ? "Uploading: " : "Skipping upload: ") + localFile + " " + TimeText(localTime);
  if (rule == TUploadRule::Older) message += ", remote old date: " + TimeText(remote->TimeUTC);
  if (rule == TUploadRule::Future) {
    message += ", remote date in the future: " + TimeText(remote->TimeUTC);
  }
  if (rule == TUploadRule::OtherSize) {
    message += ", remote size differs: " + std::to_string(remote->Size) + " bytes, " +
               TimeText(remote->TimeUTC);
  }
  Log(job.Logger, message, mlInformation);
  return upload;
}

// The replace protocol for one file, and the time that makes the next run see both sides equal.
void UploadOne(TTarget& target, const std::string& token, TLogger* logger, TLaneTally& tally,
               const TUploadWork& work) {
  const int32_t warnings = tally.Warnings;
  const TTargetItem stored =
      ReplaceFile(target, work.LocalFile, work.Name, token, logger, tally.Warnings);
  if (tally.Warnings != warnings) tally.OwnNamesLeft = true;
  if (target.Capabilities().TimeSide == TTimeSide::TargetTakesLocalTime) {
    target.SetTime(work.Name, LocalFileTimeUTC(work.LocalFile));
  } else if (stored.TimeUTC != 0) {
    SetLocalFileTimeUTC(work.LocalFile, stored.TimeUTC);
  }
}

// The files that go up, over one connection or several.
void UploadWorks(TUploadJob& job, const std::string& folder,
                 const std::vector<TUploadWork>& works) {
  const std::string token = job.Journal.Token();
  const TUploadStep step = [&job, &token](TTarget& target, TLaneTally& tally,
                                          const TUploadWork& work) {
    UploadOne(target, token, job.Logger, tally, work);
  };
  TLaneTally tally;
  const auto add = [&] {
    job.Report.Warnings += tally.Warnings;
    job.OwnNamesLeft = job.OwnNamesLeft || tally.OwnNamesLeft;
  };
  try {
    if (job.Lanes != nullptr) {
      job.Lanes->Run(job.Target, folder, works, step, tally);
    } else {
      for (const TUploadWork& work : works) step(job.Target, tally, work);
    }
  } catch (...) {
    add();
    throw;
  }
  add();
}

// Records names of this folder before the first byte goes out under one of their temporary
// forms (S2).
void JournalNames(TUploadJob& job, const std::string& folder,
                  const std::vector<std::string>& names) {
  std::set<std::string>& journalled = job.JournalledNames[folder];
  TJournalEntry entry{job.Journal.Token(), job.Target.Identity(), folder, {}};
  for (const std::string& name : names) {
    if (!journalled.contains(name)) entry.Names.push_back(name);
  }
  if (entry.Names.empty()) return;
  std::string error;
  if (!job.Journal.Add(entry, error)) throw ETargetError(TTargetErrorKind::Final, error);
  journalled.insert(entry.Names.begin(), entry.Names.end());
}

// The time probe may be written while the folder is listed, journalled just before (S2): where
// the target never writes it (listings with times in UTC), a folder where nothing changed leaves
// the journal alone.
void OfferProbe(TUploadJob& job, const std::string& folder) {
  job.Target.SetScratchName(UploadTransferName(kTimeProbeBase, job.Journal.Token()),
                            [&job, folder] {
                              JournalNames(job, folder, {kTimeProbeBase});
                              return true;
                            });
}

// Only the files that go up: a folder where nothing changed writes one line.
void JournalWorks(TUploadJob& job, const std::string& folder,
                  const std::vector<TUploadWork>& works) {
  std::vector<std::string> names;
  names.reserve(works.size());
  for (const TUploadWork& work : works) names.push_back(work.Name);
  JournalNames(job, folder, names);
}

// A listing without times: each listed file that may go up is looked at alone, so a folder of
// many files costs one look per local file, not one per remote one.
void LookAtCandidates(TTarget& target, std::vector<TTargetItem>& items,
                      const std::set<std::string>& uploads) {
  for (TTargetItem& item : items) {
    if (item.IsFolder || !uploads.contains(item.Name)) continue;
    if (const std::optional<TTargetItem> seen = target.Stat(item.Name, true)) item = *seen;
  }
}

// The folder's files and, one by one, their uploads; the journal entry goes once they are done.
void UploadFiles(TUploadJob& job, const std::string& localFolder, const std::string& folder,
                 const std::vector<std::string>& files) {
  const std::set<std::string> uploads(files.begin(), files.end());
  job.Target.EnterFolder(folder);
  OfferProbe(job, folder);
  std::vector<TTargetItem> items = job.Target.List();
  CleanUpLeftovers(job, folder, items, uploads);
  if (!job.Target.Capabilities().ListingShowsTimes) LookAtCandidates(job.Target, items, uploads);
  const TItemIndex index(items, uploads);
  std::vector<TUploadWork> works;
  for (const std::string& name : files) {
    int64_t size = -1;
    if (Decide(job, localFolder + name, index.Find(name), size)) {
      works.push_back({localFolder + name, name, size});
    }
  }
  JournalWorks(job, folder, works);
  UploadWorks(job, folder, works);
  if (job.OwnNamesLeft || job.Target.ScratchLeft() || !job.JournalledNames.contains(folder)) {
    return;
  }
  std::string error;
  if (job.Journal.Remove(job.Journal.Token(), job.Target.Identity(), folder, error)) {
    job.JournalledNames.erase(folder);
  }
}

bool IsFolderName(const std::string& name) {
  return !name.empty() && name.back() == platform::PathDelimiter();
}

}  // namespace

void UploadTree(TUploadJob& job, const std::string& local, const std::string& remoteFolder,
                bool recursive) {
  if (local.empty() || !platform::IsFolderSeparator(local.back())) {
    UploadFiles(job, ExtractPath(local), remoteFolder, {ExtractFileName(local)});
    return;
  }
  TFileNames names;
  int count = 0;
  ReadDir(names, count, local, {}, true, recursive, false, true);
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    if (!IsFolderName(name) && !HoldsTransferName(name) && !job.SkippedFiles.contains(local + name)) {
      files.push_back(name);
    }
  }
  UploadFiles(job, local, remoteFolder, files);
  if (!recursive) return;
  for (int i = 0; i < count; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    if (!IsFolderName(name)) continue;
    std::string remoteName = name;
    ReplaceAll(remoteName, "\\", "/");
    UploadTree(job, local + name, remoteFolder + remoteName, recursive);
  }
}
