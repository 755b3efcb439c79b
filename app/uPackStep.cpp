#include <utility>

#include "diag/uLog.h"
#include "diag/uMsg.h"
#include "files/uCharset.h"
#include "files/uFiles.h"
#include "files/uPaths.h"
#include "net/uURL.h"
#include "platform/Dir.h"
#include "platform/File.h"
#include "system/uExtProcess.h"
#include "text/uStrings.h"
#include "uArchiveStaging.h"
#include "uArchiver.h"
#include "uIncludes.h"
#include "uMasking.h"
#include "uPack.h"
#include "uRunContext.h"

namespace {

// An archiver run that made no usable archive: interrupted, not run at all (or killed), or
// failed by its own exit code.
TRunEvent ArchiverEndEvent(const TPackEnd& end) {
  if (end.Interrupted) return TRunEvent::PackInterrupted;
  return end.ExitCode < 0 ? TRunEvent::ArchiverNotRun : TRunEvent::ArchiverFailed;
}

}  // namespace

bool TConfigurationFile::PackRefused(bool selectionUnusable) {
  if (selectionUnusable) {
    Warning(
        "Archive %1 is not packed: an Include or Exclude line of its script could not be "
        "used.",
        {ArchiveFileName});
    return true;
  }
  if (PasswordUnusable) {
    Warning("Archive %1 is not packed: the password of its script could not be used.",
            {ArchiveFileName});
    return true;
  }
  if (!FitsArchiverWord(ArchiveFileName)) {
    Warning("Archive %1 is not packed: its name holds a double quote.", {ArchiveFileName});
    return true;
  }
  return false;
}

void TConfigurationFile::WarnAboutEmptyPattern(const std::string& include) {
  // The folder before the first wildcard: when it is missing, nothing below it can match.
  const std::string complete = CompleteAsWritten(include);
  const std::string folder = ExtractPath(complete.substr(0, complete.find_first_of("*?")));
  if (folder.empty() || platform::FolderExists(folder)) return;
  Warning("Include %1 matches nothing: the folder %2 does not exist.",
          {MaskURLPasswords(include, kPasswordMask), folder});
  Note(TRunEvent::WildcardMatchesNothing);
}

bool TConfigurationFile::ReportMissingSources(const TArrayOfString& includes) {
  bool missing = false;
  for (const std::string& include : includes) {
    if (HasWildcard(include)) {
      WarnAboutEmptyPattern(include);
      continue;
    }
    if (!include.empty() && platform::PathExists(CompleteAsWritten(include))) continue;
    const std::string shown = MaskURLPasswords(include, kPasswordMask);
    if (IsCompletePath(include)) {
      Warning("Include %1 does not exist.", {shown});
    } else {
      Warning("Include %1 does not exist in the work folder %2.", {shown, WorkFolder()});
    }
    missing = true;
  }
  return missing;
}

bool TConfigurationFile::FollowNamedLinks(const TArrayOfString& includes,
                                          TArrayOfString& followed) {
  for (const std::string& include : includes) {
    followed.push_back(FollowNamedLink(include, WorkFolder()));
    if (followed.back() == include) continue;
    const std::string shown = MaskURLPasswords(include, kPasswordMask);
    if (!FitsArchiverWord(followed.back())) {
      Warning("Archive %1 is not packed: Include %2 is a link to %3, whose name holds a double "
              "quote.",
              {ArchiveFileName, shown, followed.back()});
      return false;
    }
    MainLogAdd("Include '" + shown + "' is a link to '" + followed.back() + "', which is packed.",
               mlInformation);
  }
  return true;
}

bool TConfigurationFile::IncludesCollide(const TArrayOfString& written,
                                         const TArrayOfString& followed) {
  TEntryCollision collision;
  if (!FindEntryCollision(followed, WorkFolder(), collision)) return false;
  Warning(
      "Archive %1 is not packed: Include %2 and Include %3 would both put %4 into it, and the "
      "archiver refuses entries of one name.",
      {ArchiveFileName, MaskURLPasswords(written[collision.First], kPasswordMask),
       MaskURLPasswords(written[collision.Second], kPasswordMask), collision.Entry});
  return true;
}

void TConfigurationFile::PackFailed(TRunEvent event) {
  run_.FailedArchives.insert(ComparedForm(ArchiveFileName));
  Note(event);
}

bool TConfigurationFile::ArchiveOfFailedPack(const std::string& archive) const {
  return run_.FailedArchives.contains(ComparedForm(archive));
}

std::string TConfigurationFile::ArchivePath() const {
  return packedArchive_.empty() ? CompleteAsWritten(ArchiveFileName) : packedArchive_;
}

void TConfigurationFile::Pack() {
  TArrayOfString includes;
  TArrayOfString excludes;
  includes.swap(Includes);
  excludes.swap(Excludes);
  ArchiveUnusable = false;
  ClaimArchiveName();
  packedArchive_ = CompleteAsWritten(ArchiveFileName);
  if (PackRefused(std::exchange(SelectionUnusable, false))) {
    return PackFailed(TRunEvent::PackRefused);
  }
  const std::string archiverMissing = ArchiverNotFound(run_.ArchiverPath, WorkFolder());
  if (!archiverMissing.empty()) {
    ReportError(archiverMissing);
    return PackFailed(TRunEvent::ArchiverNotRun);
  }
  uint32_t error = 0;
  platform::CreateFolder(BackupFolder, error);  // the archiver reports a folder that won't do
  const bool sourcesMissing = ReportMissingSources(includes);
  TArrayOfString followed;
  if (!FollowNamedLinks(includes, followed) || IncludesCollide(includes, followed)) {
    return PackFailed(TRunEvent::PackRefused);
  }
  for (const std::string& exclusion :
       OutputFolderExclusions(run_.Options.OutputFolder, BackupFolder, WorkFolder(), followed)) {
    excludes.push_back(exclusion);
  }
  TArchiveStaging staging(ArchivePath(), UserDataFolder());
  std::string reason;
  if (!staging.Begin(reason)) {
    ReportError(ReplaceParam("Archive %1 is not packed: ", {ArchiveFileName}) + reason);
    return PackFailed(TRunEvent::ArchiveNotStored);
  }
  const TPackCommand command =
      BuildPackCommand(run_.ArchiverPath, Compression, Password,
                       NotASwitch(staging.TemporaryName()), followed, excludes);
  TArrayOfString output;
  const platform::OutputLineHandler onOutput = [&output](const std::string& line) {
    if (output.size() < 1000) output.push_back(line);
  };
  const int32_t exitCode = RunProcess(
      command.CommandLine, WorkFolder(), static_cast<uint16_t>(WindowMode),
      MaskURLPasswords(command.CommandLine, kPasswordMask),
      command.StandardInput.empty() ? nullptr : &command.StandardInput, &onOutput,
      command.OutputInUtf8);
  const int32_t version = ArchiverVersion(output);
  const TPackEnd end{exitCode, LastProcessInterrupted(), ArchiverReportsNoFile(output),
                     sourcesMissing,
                     !IsAscii(Password) && version < kArchiverReadsUtf8Input, version};
  FinishPack(end, staging);
}

void TConfigurationFile::FinishPack(const TPackEnd& end, TArchiveStaging& staging) {
  if (end.ExitCode != 0) {
    Warning("%1 exit code is %2!", {ArchiveFileName, std::to_string(end.ExitCode)});
  }
  const bool existed = FileExists(ArchivePath());
  // Exit code 1 is also the archiver's "complete, with warnings": an interrupted archive must
  // not pass for one.
  if (end.Interrupted || end.ExitCode < 0 || end.ExitCode > 1) {
    staging.Discard();
    if (end.Interrupted && !existed) Warning("Archive %1 was interrupted and is removed.", {ArchiveFileName});
    if (end.Interrupted && existed) {
      Warning("Archive %1 was interrupted; it stays as it was before this Pack.",
              {ArchiveFileName});
    }
    ArchiveUnusable = !existed;
    return PackFailed(ArchiverEndEvent(end));
  }
  if (end.PasswordMisread) {
    staging.Discard();
    ReportError(ReplaceParam(
        "Archive %1 is not packed: its password holds characters beyond ASCII, which 7-Zip %2 "
        "may read otherwise than written; 7-Zip %3 or later reads them as written.",
        {ArchiveFileName, ArchiverVersionText(end.ArchiverVersion),
         ArchiverVersionText(kArchiverReadsUtf8Input)}));
    ArchiveUnusable = !existed;
    return PackFailed(TRunEvent::PackRefused);
  }
  if (end.ExitCode == 1) Note(TRunEvent::ArchiverWarning);
  if (end.HoldsNoFile) {
    // An empty archive would replace the last good copy wherever it is copied or uploaded.
    staging.Discard();
    Warning("Archive %1 holds no file and is removed.", {ArchiveFileName});
    if (existed) FileDelete(ArchivePath());
    ArchiveUnusable = true;
    if (end.SourcesMissing) return PackFailed(TRunEvent::IncludeMissing);
    if (FileExists(ArchivePath())) return PackFailed(TRunEvent::EmptyArchiveStays);
    return Note(TRunEvent::ArchiveHoldsNoFile);
  }
  std::string reason;
  if (!staging.Commit(reason)) {
    ReportError(reason);
    ArchiveUnusable = !existed;
    return PackFailed(TRunEvent::ArchiveNotStored);
  }
  // What could be packed stays in the backup folder, but a copy elsewhere that holds every
  // source must not be replaced by it.
  if (end.SourcesMissing) {
    ReportError(ReplaceParam(
        "Archive %1 lacks an Include that names nothing; it stays in the backup folder but is "
        "not copied or uploaded.",
        {ArchiveFileName}));
    PackFailed(TRunEvent::IncludeMissing);
  }
}
