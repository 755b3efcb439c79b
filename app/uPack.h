// The interpreter of backup scripts with its commands: packing with 7-Zip, copying the archive
// to a folder or the backup folder to an FTP server (in uCopyStep), running another script,
// stopping. Every script of a run reads and notes through the run's context. A Pack that fails,
// is interrupted or packs no file removes its archive, so no Copy replaces a good copy with it
// (S1, S3); every refused or failed step is counted and shown (S4); script lines are logged
// masked (S6); scripts that use each other end (S5).
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "diag/uOutcome.h"
#include "diag/uTypes.h"
#include "files/uFileLineReader.h"

// Script commands; a command word is a name without its "cm" prefix, in any letter case.
enum TCommand : uint8_t {
  cmUse,
  cmCompression,
  cmPassword,
  cmWindow,
  cmInclude,
  cmExclude,
  cmListexclude,
  cmPack,
  cmStop,
  cmCopy,
  cmCopyfile,
};
inline constexpr const char* kCommandIdentifiers[] = {
    "cmUse",         "cmCompression", "cmPassword", "cmWindow", "cmInclude", "cmExclude",
    "cmListexclude", "cmPack",        "cmStop",     "cmCopy",   "cmCopyfile"};

// Scripts using scripts deeper than this are refused, so a chain of scripts always ends.
inline constexpr int kMaxScriptDepth = 32;

struct TRunContext;
class TURL;
struct TSyncPolicy;
class TLogger;
struct TSyncFTPReport;
class TArchiveStaging;

// How the archiver's run for one Pack ended.
struct TPackEnd {
  int32_t ExitCode = 0;
  bool Interrupted = false;  // ended by the user's Ctrl+C
  bool HoldsNoFile = false;  // its output says the archive holds no file
  bool SourcesMissing = false;  // an Include without wildcards named nothing
  // The password is beyond ASCII and the archiver (its version, -1 unknown) may have read it
  // otherwise than written: the archive would open only with some other password.
  bool PasswordMisread = false;
  int32_t ArchiverVersion = -1;
};

// The interpreter of one script file.
class TConfigurationFile : public TFileLineReader {
 public:
  TConfigurationFile(TRunContext& run, const std::string& scriptFile,
                     const std::string& backupFolder);

  std::string ArchiveFileName;
  std::string BackupFolder;
  std::string ScriptFileName;
  int32_t Compression = 3;
  std::string Password;
  int32_t WindowMode;
  // Include arguments since the last Pack, each one archiver word as it is passed.
  TArrayOfString Includes;
  // Exclude switches since the last Pack, each with its quoted argument ("-x!\"*.tmp\"").
  TArrayOfString Excludes;
  // A Password line could not be used: Packs are refused until a valid Password line, so no
  // archive is made without the password that was asked for.
  bool PasswordUnusable = false;
  // An Include, Exclude or Listexclude line since the last Pack could not be used: that Pack is
  // refused, as its archive would hold other files than the script names (without its Includes,
  // the whole work folder).
  bool SelectionUnusable = false;
  // The last Pack made no usable archive, and none is left under its name: Copy has nothing to
  // copy or upload.
  bool ArchiveUnusable = false;

  void Pack();

 protected:
  void ParseLine(const std::string& line) override { ParseConfigurationLine(line); }
  void LineDropped(int64_t lineNumber, const std::string& rawLine) override;
  void CharsetTaken(const std::string& description) override;
  // Not read at all: a failure of the run (S4).
  void CharsetUnsupported() override;

 private:
  void ParseConfigurationLine(const std::string& line);
  void SetPassword(const std::string& argument);
  void WarnOfUnseenPassword(const std::string& value);
  // A password outside ASCII in a script whose charset was guessed may not be the one meant.
  void WarnAboutGuessedPassword(const std::string& argument);
  void AddInclude(const std::string& argument);
  void AddExclude(const std::string& word, const std::string& argument);
  void Copy(const std::string& argument);
  void CopyToFolder(const std::string& folder);
  // The file a Copy to folder writes: the archive's name after folder, or inside it when it
  // names a folder without a final separator (with a warning).
  std::string CopyTarget(const std::string& folder);
  // Uploads the backup folder to the server of an FTP, FTPS or SFTP address.
  void CopyToServer(const std::string& address);
  // The upload itself, over the target of the address's scheme.
  bool UploadTo(const TURL& url, const TSyncPolicy& policy, TLogger& log, TSyncFTPReport& report);
  // A named value of Environment.ini's [Environment] section, else of the process's
  // environment; empty when neither has it. (SSHKey and the other SSH settings of a run.)
  std::string RunValue(const std::string& name) const;
  // The backup folder's archives whose Pack failed in this run, each shown on an error line:
  // the upload leaves them out (S1, S3, S4).
  std::set<std::string> ArchivesKeptFromServers();
  // Takes the archive's name for this script, numbered when another script of the run packs into
  // it already (S3), with a warning (S4).
  void ClaimArchiveName();
  // Shows why a Pack cannot run (an unusable selection or password, an archive name the
  // archiver cannot take, no archiver where it was looked for): true when refused (S4).
  bool PackRefused(bool selectionUnusable);
  // Shows each include without wildcards that names nothing; true when there is one, which
  // fails the Pack (S3).
  bool ReportMissingSources(const TArrayOfString& includes);
  // A pattern that matches nothing is a warning (S4); only a missing folder is looked for.
  void WarnAboutEmptyPattern(const std::string& include);
  // The includes with every link they name followed, each followed one logged; refuses the
  // Pack (false) when a link leads to a name the archiver's command line cannot hold (S3, S4).
  bool FollowNamedLinks(const TArrayOfString& includes, TArrayOfString& followed);
  // Refuses a Pack whose includes would give entries of one name (S3, S4): true when refused.
  bool IncludesCollide(const TArrayOfString& written, const TArrayOfString& followed);
  // Gives the archive the archiver's work only when it ended well; otherwise the archive stays
  // as it was before the Pack (S1, S3, S4).
  void FinishPack(const TPackEnd& end, TArchiveStaging& staging);
  // Counts the Pack as failed for the reason event, and keeps its archive from every Copy of the
  // run (S1, S3, S4).
  void PackFailed(TRunEvent event);
  bool ArchiveOfFailedPack(const std::string& archive) const;
  // The archive's complete path: where the last Pack made it, or else where a Pack would. A name
  // without a folder (no output folder) is the archiver's, which runs in the work folder of its
  // Pack, not in the program's current folder.
  std::string ArchivePath() const;
  // Noted in the run's outcome.
  void Note(TRunEvent event);

  TRunContext& run_;
  std::string packedArchive_;  // ArchivePath as the last Pack found it
};

// Runs one script of the run: refused when it is an address, when scripts use each other too
// deep, or when it has run or is running already.
void ParseConfiguration(TRunContext& run, const std::string& scriptFile,
                        const std::string& backupFolder);
// True, with a warning, when the script has run already in this run (S5: scripts that use each
// other run once each).
bool ScriptRanAlready(TRunContext& run, const std::string& scriptFile);
// Named values, then process environment variables, replaced; the result in double quotes.
std::string SubstituteArgument(const TStringPairs& pairs, const std::string& argument);
// Named values, then process environment variables, replaced.
std::string ExpandArgument(const TStringPairs& pairs, const std::string& argument);
