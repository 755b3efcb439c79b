// The backup run from the command line to its exit code: the program's parameters (Output,
// Input, Hide, Log, ExitCode) are handled left to right, each Input script runs in a new dated
// backup folder, and the outcome ends in one console line and the exit code. A backup folder the
// run made and left empty is removed at its end, and no other (S2). Closing the console or a
// signal ends the run with the archiver and removes the temporary names it was writing (S4, S5,
// S7).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "diag/uMsg.h"
#include "uRunContext.h"

class TBackupRun {
 public:
  TBackupRun() = default;
  TBackupRun(const TBackupRun&) = delete;
  TBackupRun& operator=(const TBackupRun&) = delete;

  // The program's main sequence; returns the exit code (0 unless ExitCode asks for the outcome).
  int Run(int argc, const char* const* argv);
  // Creates the dated backup folder (a new one, never one that exists) and runs the script.
  void RunInputScript(const std::string& value);
  // Removes each dated backup folder this run made that holds nothing (no recursive delete:
  // a folder with any entry stays, S2), one log line for each.
  void RemoveEmptyBackupFolders();
  // When failures or warnings were noted: one console line with their numbers and the log's
  // name.
  void ReportOutcome() const;
  // Ctrl+C (0) ends the running archiver and a waiting question; closing the console (2) also
  // ends the program. Once the run has reported its outcome, an event changes nothing but
  // ends a question its last lines ask.
  bool ConsoleCtrlHandler(uint32_t ctrlType);

  TRunContext& Context() { return context_; }

 private:
  TQuestionPolicy QuestionPolicy();
  // Opens the main log; a log under another name than its own (a second run holds it), none at
  // all, and a line the log loses later are shown on the console and counted (S4).
  void OpenLog();
  void RegisterParams();
  void ReadAheadOptions(int argc, const char* const* argv);
  void ReadAhead(int argc, const char* const* argv);
  // Logs the command line, reads ahead, reads Environment.ini, then handles the parameters.
  void ReadCommandLine(int argc, const char* const* argv);

  TRunContext context_;
  // Taken by the event thread's handler and by the run's end: one of them reports the outcome.
  std::mutex endLock_;
  bool ended_ = false;
  // Set by the event thread: the program was asked to stop after the run had ended.
  std::atomic<bool> stopRequested_{false};
};

// Runs the program with the console control handler installed; returns the exit code.
int RunMainSequence(int argc, const char* const* argv);
