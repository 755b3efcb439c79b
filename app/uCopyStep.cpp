#include "uCopyStep.h"

#include "diag/uLog.h"
#include "diag/uMsg.h"
#include "files/uFiles.h"
#include "files/uJournal.h"
#include "files/uSafeCopy.h"
#include "net/uFTP.h"
#include "net/uFTPClient.h"
#include "net/uURL.h"
#include "text/uStrings.h"
#include "uMasking.h"
#include "uPack.h"

namespace {

bool IsFtpAddress(const std::string& argument) {
  return UpperCase(argument.substr(0, 3)) == "FTP";
}

}  // namespace

void TConfigurationFile::Copy(const std::string& argument) {
  if (IsFtpAddress(argument)) {
    if (ArchiveUnusable) {
      Warning("Archive %1 was not made: it is not uploaded.", {ArchiveFileName});
      // An unusable archive that could not be removed must not reach the server.
      if (FileExists(ArchiveFileName)) {
        NoteFailure();
        return;
      }
    }
    CopyToServer(argument);
  } else {
    CopyToFolder(argument);
  }
}

void TConfigurationFile::CopyToFolder(const std::string& folder) {
  if (ArchiveUnusable) {
    Warning("Archive %1 was not made: it is not copied.", {ArchiveFileName});
    NoteFailure();
    return;
  }
  const std::string target = CompleteAsWritten(folder) + ExtractFileName(ArchiveFileName);
  // The target is shown in a message of our own: a mistyped FTP address must not show its
  // password in the file layer's error.
  if (!DirExists(ExtractPath(target))) {
    Warning("Archive %1 is not copied: the folder %2 does not exist.",
            {ArchiveFileName, MaskURLPasswords(ExtractPath(target), kPasswordMask)});
    NoteFailure();
    return;
  }
  MainLogAdd("Copy file " + Quoted(ArchiveFileName) + " to " + Quoted(target), mlDebug);
  TTransferJournal journal(UserDataFolder());
  std::string error;
  if (!journal.Start(error) || !CopyFileReplacing(ArchiveFileName, target, journal, error)) {
    ReportError(error);
    NoteFailure();
  }
}

void TConfigurationFile::CopyToServer(const std::string& address) {
  const TURL url(address);
  TFTPClient client;
  client.Configure(url);
  TSyncFTPReport report;
  if (SyncFTP(BackupFolder, url.Path(), client, TSyncPolicy(), MainLog, tgUpload, false,
              &report)) {
    if (report.FailedAttempts > 0 || report.Warnings > 0) NoteWarning();
    return;
  }
  NoteFailure();
  ReportError("Copy to " + MaskURLPasswords(address, kPasswordMask) + " failed: " +
              report.LastError);
}
