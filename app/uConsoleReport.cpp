/*
 * Passes the file layer's reports to the program's message functions: a failed operation gets an
 * error text laid out by its kind, and trace lines reach the main log only while Debug level is
 * enabled.
 */
#include "uConsoleReport.h"

#include "diag/uLog.h"
#include "diag/uMsg.h"

void TConsoleReport::Failed(const TIOError& error) {
  switch (error.Operation) {
    case TIOOperation::Copy:
      ReportError(ErrorCodeToText(error.Code) + "\nDuring copying file \n" + error.Name + "\nto\n" +
                  error.Destination);
      return;
    case TIOOperation::Rename:
      ReportError(ErrorCodeToText(error.Code) + "\n" + error.Name + "\n" + error.Destination);
      return;
    case TIOOperation::HandleSize:
      ReportError(ErrorCodeToText(error.Code));
      return;
    // Other operations show only the name and the code.
    default:
      ReportIOError(error.Name, error.Code);
      return;
  }
}

bool TConsoleReport::AskRetry(const TIOError& error) {
  return IOErrorRetry(error.Name, error.Code);
}

void TConsoleReport::Warning(const std::string& text, const TArrayOfString& args) {
  ::Warning(text, args);
}

bool TConsoleReport::Tracing() {
  return LogLevelEnabled(mlDebug);
}

void TConsoleReport::Trace(const std::string& text) {
  MainLogAdd(text, mlDebug);
}
