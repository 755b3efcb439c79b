// What one backup run carries down to every script it runs: its options, the archiver, the
// reader of command words and the scripts running now. The run owns it; a test can make two.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "diag/uOutcome.h"
#include "system/uEnumReader.h"
#include "uRunOptions.h"

struct TRunContext {
  TRunContext();

  TRunOptions Options;
  // The failures and warnings of the run.
  TOutcome Outcome;
  // The archiver's program file.
  std::string ArchiverPath;
  // Reads script command words (TCommand).
  std::unique_ptr<TEnumReader> CommandReader;
  // The scripts running now, outermost first, by their real paths: a script that is already
  // running is not run again from within itself.
  std::vector<std::string> RunningScripts;
  // Every script started in this run, by its real path: a script runs once per run, however
  // often it is used or named, so scripts that use each other cost one run each.
  std::set<std::string> ScriptsRun;
  // The dated backup folders this run made, each removed at the run's end when it holds
  // nothing; a folder that existed before is never among them (S2).
  std::vector<std::string> MadeBackupFolders;
  // Archives whose Pack failed in this run, in compared form: no Copy copies or uploads them,
  // whichever script's Copy it is, so a good copy elsewhere is never replaced by one that
  // lacks sources (S1, S3).
  std::set<std::string> FailedArchives;
  // The archives of the run's scripts, in compared form, each with the real path of the script
  // that packs into it: two scripts never share an archive.
  std::map<std::string, std::string> ArchiveScripts;
};
