/*
 * Wraps the platform's FTP cancel flag, converts file times to and from UTC date-times, and
 * repeats an upload attempt with logging, pauses and cancel checks. RunAttempts calls Attempt once
 * per try. Attempt sorts the outcome through EndOf, counts failures in the report and always calls
 * close afterwards. Pause sleeps in short steps so that a raised cancel flag ends it early. Both
 * the pause loop and the retry loop read that shared cancel flag.
 */
#include "net/uSync.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <thread>

#include "files/uFiles.h"
#include "net/uCleanup.h"
#include "net/uReplace.h"
#include "files/uTransferNames.h"
#include "platform/File.h"
#include "platform/FtpTransport.h"
#include "platform/Paths.h"
#include "text/uOutputFormat.h"
#include "text/uStrings.h"

void CancelTargets() {
  platform::CancelFtpTransfers();
}

void ClearTargetCancel() {
  platform::ClearFtpCancel();
}

bool TargetCancelRequested() {
  return platform::FtpCancelRequested();
}

platform::TDateTime FileTimeToUTC(int64_t fileTime) {
  // A file time of 0 means no time is kept, so it maps to 0 and is not converted as a real
  // instant.
  return fileTime == 0 ? 0 : platform::UnixToDateTime(platform::FileTimeToUnix(fileTime));
}

platform::TDateTime LocalFileTimeUTC(const std::string& fileName) {
  platform::FileTimes times;
  uint32_t error = 0;
  // An unreadable path gives 0, the same as a file with no time.
  if (!platform::GetPathTimes(fileName, times, error)) return 0;
  return FileTimeToUTC(times.LastWrite);
}

void SetLocalFileTimeUTC(const std::string& fileName, platform::TDateTime utc) {
  // A file dated ahead of the clock would look newer than every later change of it.
  utc = std::min(utc, platform::NowUTC());
  // Seconds become rounded milliseconds, then 100 ns ticks counted from the Unix epoch's file
  // time: 1.5 s gives 1500 ms, which is 15,000,000 ticks after the epoch.
  const int64_t ms = std::llround(platform::DateTimeToUnix(utc) * 1000.0);
  SetFileModified(fileName, platform::UnixToFileTime(0) + ms * 10000);
}

platform::TDateTime WithoutSeconds(platform::TDateTime time) {
  platform::CalendarFields f = platform::DecodeDateTime(time);
  f.Second = 0;
  f.Millisecond = 0;
  return platform::EncodeDateTime(f);
}

namespace {

void Log(TLogger* logger, const std::string& text, TMessageLevel level) {
  if (logger != nullptr) logger->Add(text, level);
}

// How one attempt ended.
enum class TAttemptEnd : uint8_t { Done, Failed, Final };

TAttemptEnd EndOf(const ETargetError& e, TSyncFTPReport& report) {
  switch (e.Kind()) {
    // Setting Cancelled here lets RunAttempts log the cancel and stop; Final ends without a retry,
    // and every other kind may be retried.
    case TTargetErrorKind::Cancelled:
      report.Cancelled = true;
      return TAttemptEnd::Final;
    case TTargetErrorKind::Final:
      return TAttemptEnd::Final;
    default:
      return TAttemptEnd::Failed;
  }
}

// Runs one attempt and logs its failure. An error whose message is one space is a silent one
// and no failure.
TAttemptEnd Attempt(const std::function<void()>& once, const std::function<void()>& close,
                    TLogger* logger, const std::string& tryText, TSyncFTPReport& report) {
  TAttemptEnd end = TAttemptEnd::Done;
  std::string error;
  try {
    once();
  } catch (const ETargetError& e) {
    error = e.what();
    end = EndOf(e, report);
  } catch (const std::exception& e) {
    error = e.what();
    if (error != " ") end = TAttemptEnd::Failed;
  } catch (...) {
    error = "Unknown error";
    end = TAttemptEnd::Failed;
  }
  if (end != TAttemptEnd::Done) {
    ++report.FailedAttempts;
    report.LastError = TrimmedRight(error);
    Log(logger, report.LastError + tryText, mlError);
  }
  // Close runs after every attempt, success or failure; its errors are only warned, so they never
  // turn a success into a failure.
  try {
    close();
  } catch (const std::exception& e) {
    Log(logger, e.what(), mlWarning);
  }
  return end;
}

// The pause before attempt number counter + 1, cut short by a cancel (S5, S7).
void Pause(const TSyncPolicy& policy, int32_t counter) {
  if (policy.PausesMs.empty()) return;
  // Attempts past the end of the list reuse the last pause: with five pauses, counter 7 takes
  // index 4.
  const size_t index = std::min(static_cast<size_t>(counter), policy.PausesMs.size() - 1);
  const int32_t pauseMs = policy.PausesMs[index];
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
  while (!TargetCancelRequested() && std::chrono::steady_clock::now() < until) {
    // Each sleep is at most 20 ms, so a cancel is noticed within about that time.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int32_t>(pauseMs, 20)));
  }
}

}  // namespace

bool RunAttempts(const TSyncPolicy& policy, const std::function<void()>& once,
                 const std::function<void()>& close, TLogger* logger, TSyncFTPReport& report) {
  for (int32_t counter = 0;; ++counter) {
    // For counter 0 and Retries 5 this reads " (try 1 / 6)".
    const std::string tryText = " (try " + std::to_string(int64_t{counter} + 1) + " / " +
                                std::to_string(int64_t{policy.Retries} + 1) + ")";
    const TAttemptEnd end = Attempt(once, close, logger, tryText, report);
    if (end == TAttemptEnd::Done) return true;
    // With Retries 5, counter 5 is the sixth and last attempt.
    const bool last = end == TAttemptEnd::Final || counter >= policy.Retries;
    if (!last) Pause(policy, counter);
    // A cancel during the attempt or the pause: no further attempt.
    if (report.Cancelled || TargetCancelRequested()) {
      report.Cancelled = true;
      Log(logger, policy.Protocol + " synchronisation cancelled by the user.", mlWarning);
      return false;
    }
    // This check comes after the cancel check, so a cancel during the last attempt is still
    // reported as a cancel.
    if (last) return false;
  }
}
