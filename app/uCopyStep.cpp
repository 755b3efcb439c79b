#include "uCopyStep.h"

#include "diag/uLog.h"
#include "diag/uMsg.h"
#include "files/uFiles.h"
#include "files/uJournal.h"
#include "files/uPaths.h"
#include "files/uSafeCopy.h"
#include "platform/Environment.h"
#include "net/uFTP.h"
#include "net/uFTPClient.h"
#include "net/uSFTP.h"
#include "net/uURL.h"
#include "text/uStrings.h"
#include "uMasking.h"
#include "uPack.h"
#include "uRunContext.h"

// A scheme decides: ftp://, ftps:// and sftp:// are servers, any other is no target at all (never a
// folder named after it), and a text without one is a folder.
void TConfigurationFile::Copy(const std::string& argument) {
  const std::string scheme = LowerCase(URLScheme(argument));
  if (scheme == "ftp" || scheme == "ftps" || scheme == "sftp") {
    if (ArchiveUnusable) {
      Warning("Archive %1 was not made: it is not uploaded.", {ArchiveFileName});
      Note(TRunEvent::CopyOfMissingArchive);
    }
    CopyToServer(argument);
  } else if (!scheme.empty()) {
    ReportError("Copy to " + MaskURLPasswords(argument, kPasswordMask) +
                " failed: not a target Quorvel can copy to.");
    Note(TRunEvent::CopyTargetUnknown);
  } else {
    CopyToFolder(argument);
  }
}

std::set<std::string> TConfigurationFile::ArchivesKeptFromServers() {
  std::set<std::string> kept;
  TFileNames names;
  int count = 0;
  ReadDir(names, count, BackupFolder, {}, true, false, false, true);
  for (int i = 0; i < count; ++i) {
    const std::string archive = BackupFolder + names[static_cast<size_t>(i)];
    if (!ArchiveOfFailedPack(archive)) continue;
    ReportError(ReplaceParam("Archive %1 is not uploaded: its Pack failed in this run.", {archive}));
    Note(TRunEvent::CopyOfFailedPack);
    kept.insert(archive);
  }
  return kept;
}

std::string TConfigurationFile::CopyTarget(const std::string& folder) {
  std::string target = CompleteAsWritten(folder);
  // "Copy D:\Safe" meant as "Copy D:\Safe\" would write D:\Safeweekly.7z beside the folder.
  if (!target.empty() && !IsPathDelimiter(target.back()) && DirExists(target)) {
    Warning("Copy target %1 is a folder without a final separator: the archive is copied into it.",
            {MaskURLPasswords(folder, kPasswordMask)});
    Note(TRunEvent::CopyIntoFolderWithoutSeparator);
    target = WithTrailingBackslash(target);
  }
  return target + ExtractFileName(ArchiveFileName);
}

void TConfigurationFile::CopyToFolder(const std::string& folder) {
  if (ArchiveUnusable) {
    Warning("Archive %1 was not made: it is not copied.", {ArchiveFileName});
    Note(TRunEvent::CopyOfMissingArchive);
    return;
  }
  if (ArchiveOfFailedPack(ArchiveFileName)) {
    ReportError(
        ReplaceParam("Archive %1 is not copied: its Pack failed in this run.", {ArchiveFileName}));
    Note(TRunEvent::CopyOfFailedPack);
    return;
  }
  const std::string target = CopyTarget(folder);
  // The target is shown in a message of our own: a mistyped FTP address must not show its
  // password in the file layer's error.
  if (!DirExists(ExtractPath(target))) {
    Warning("Archive %1 is not copied: the folder %2 does not exist.",
            {ArchiveFileName, MaskURLPasswords(ExtractPath(target), kPasswordMask)});
    Note(TRunEvent::CopyToFolderFailed);
    return;
  }
  MainLogAdd("Copy file " + Quoted(ArchivePath()) + " to " +
                 Quoted(MaskURLPasswords(target, kPasswordMask)),
             mlDebug);
  TTransferJournal journal(UserDataFolder());
  std::string error;
  if (!journal.Start(error) || !CopyFileReplacing(ArchivePath(), target, journal, error)) {
    ReportError(error);
    Note(TRunEvent::CopyToFolderFailed);
  }
}

namespace {

// The log of one upload. Its warnings (an old copy that could not be deleted, a look-alike
// left alone, cleanup stopped, a probe that stayed) are kept to be shown on the console too
// once the upload has ended (S4); a cancel is the Copy's own error line.
class TUploadLog final : public TLogger {
 public:
  void Add(const std::string& line, TMessageLevel level) override {
    if (MainLog != nullptr) MainLog->Add(line, level);
    if (level == mlWarning) warnings_.push_back(line);
  }
  void AddTimed(platform::TDateTime time, const std::string& line,
                TMessageLevel level) override {
    if (MainLog != nullptr) MainLog->AddTimed(time, line, level);
    if (level == mlWarning) warnings_.push_back(line);
  }
  void ShowWarnings() const {
    for (const std::string& line : warnings_) ShowOnConsole(mlWarning, line);
  }

 private:
  TArrayOfString warnings_;
};

}  // namespace

// A named value of Environment.ini's [Environment] section, else of the process's environment.
std::string TConfigurationFile::RunValue(const std::string& name) const {
  for (const TStringPair& pair : run_.Options.EnvironmentPairs) {
    if (pair.Name == name) return pair.Value;
  }
  return platform::GetEnvOr(name);
}

bool TConfigurationFile::UploadTo(const TURL& url, const TSyncPolicy& policy, TLogger& log,
                                  TSyncFTPReport& report) {
  if (LowerCase(url.Protocol()) == "sftp:") {
    TSFTPSettings settings;
    settings.Host = url.Host();
    settings.User = url.User();
    settings.Password = url.Password();
    settings.KnownHosts = RunValue("SSHKnownHosts");
    settings.KeyFile = RunValue("SSHKey");
    settings.KeyPassphrase = RunValue("SSHKeyPassphrase");
    return SyncSFTP(BackupFolder, url.Path(), settings, policy, &log, &report);
  }
  TFTPClient client;
  client.Configure(url);
  return SyncFTP(BackupFolder, url.Path(), client, policy, &log, tgUpload, false, &report);
}

void TConfigurationFile::CopyToServer(const std::string& address) {
  const TURL url(address);
  TSyncFTPReport report;
  TUploadLog log;
  TSyncPolicy policy;
  policy.SkippedFiles = ArchivesKeptFromServers();
  const bool done = UploadTo(url, policy, log, report);
  // Each warning counts; attempts that failed before one went through count as one.
  for (int32_t i = 0; i < report.Warnings; ++i) Note(TRunEvent::UploadLeftNames);
  if (report.TimeProbeLeft) Note(TRunEvent::TimeProbeLeft);
  if (done && report.FailedAttempts > 0) Note(TRunEvent::CopyRetried);
  if (!report.Cancelled) log.ShowWarnings();
  if (done) return;
  Note(TRunEvent::CopyToServerFailed);
  ReportError("Copy to " + MaskURLPasswords(address, kPasswordMask) + " failed: " +
              report.LastError);
}
