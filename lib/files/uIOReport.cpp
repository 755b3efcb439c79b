/*
 * Keeps the process-wide I/O report. IOReport() returns the report passed to SetIOReport, or a
 * silent report while none is set, which ignores failures and warnings, never retries, and does no
 * tracing.
 */
#include "files/uIOReport.h"

namespace {

class TSilentReport final : public TIOReport {
 public:
  void Failed(const TIOError&) override {}
  bool AskRetry(const TIOError&) override { return false; }
  void Warning(const std::string&, const TArrayOfString&) override {}
  bool Tracing() override { return false; }
  void Trace(const std::string&) override {}
};

// Constant-initialised: nothing runs before main.
TSilentReport silentReport;
TIOReport* installedReport = nullptr;

}  // namespace

TIOReport& IOReport() {
  return installedReport != nullptr ? *installedReport : silentReport;
}

void SetIOReport(TIOReport* report) { installedReport = report; }
