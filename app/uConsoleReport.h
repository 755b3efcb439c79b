// How the program shows what the lower layers report: a failed file operation as an "I/O
// Error" (or "Error") line on the console and an error in the log, the Retry/Ignore question on
// the console, warnings on both, traces in the log at Debug level. (S4: every failure reaches
// the console and the log; S5: only a person at a terminal is asked, and Ctrl+C ends the wait.)
#pragma once

#include <string>

#include "files/uIOReport.h"

class TConsoleReport final : public TIOReport {
 public:
  void Failed(const TIOError& error) override;
  bool AskRetry(const TIOError& error) override;
  void Warning(const std::string& text, const TArrayOfString& args) override;
  bool Tracing() override;
  void Trace(const std::string& text) override;
};

// Installs a console report for the life of the scope.
class TScopedConsoleReport {
 public:
  TScopedConsoleReport() { SetIOReport(&report_); }
  ~TScopedConsoleReport() { SetIOReport(nullptr); }
  TScopedConsoleReport(const TScopedConsoleReport&) = delete;
  TScopedConsoleReport& operator=(const TScopedConsoleReport&) = delete;

 private:
  TConsoleReport report_;
};
