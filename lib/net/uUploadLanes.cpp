#include "net/uUploadLanes.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "text/uStrings.h"

namespace {

// A server that never greets a further connection, or never answers it after the log-in, would
// otherwise get a new one for every folder: it may take that for an attack and lock us out.
constexpr int32_t kMostStalls = 2;

// The failure that says most about the next attempt is the one the attempt ends with.
int Weight(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ETargetError& e) {
    switch (e.Kind()) {
      case TTargetErrorKind::Cancelled:
        return 4;
      case TTargetErrorKind::Final:
        return 3;
      case TTargetErrorKind::Refused:
        return 2;
      default:
        return 1;
    }
  } catch (...) {
    return 1;
  }
}

// Whether two of the names are one file on a server that does not tell case apart (as servers on
// Windows do): their temporary names are one file too, and two connections must never write it
// at once (S1).
bool NamesFoldTogether(const std::vector<TUploadWork>& works) {
  std::set<std::string> folded;
  for (const TUploadWork& work : works) {
    if (!folded.insert(UpperCase(work.Name)).second) return true;
  }
  return false;
}

}  // namespace

// What the connections of one Run share: the next file, the tallies, the failures.
class TUploadLanes::TRun {
 public:
  TRun(const std::vector<TUploadWork>& works, const TUploadStep& step)
      : FWorks(works), FStep(step) {}

  // Uploads the next file over target until none is left or one connection failed.
  void Drive(TTarget& target) {
    TLaneTally own;
    while (!FFailed.load()) {
      const size_t index = FNext.fetch_add(1);
      if (index >= FWorks.size()) break;
      try {
        FStep(target, own, FWorks[index]);
      } catch (...) {
        Fail(std::current_exception());
        break;
      }
    }
    const std::lock_guard<std::mutex> hold(FLock);
    FTally.Warnings += own.Warnings;
    FTally.OwnNamesLeft = FTally.OwnNamesLeft || own.OwnNamesLeft;
  }

  bool Failed() const { return FError != nullptr; }

  // Once every connection has stopped.
  void Finish(TLaneTally& tally) const {
    tally.Warnings += FTally.Warnings;
    tally.OwnNamesLeft = tally.OwnNamesLeft || FTally.OwnNamesLeft;
    if (FError) std::rethrow_exception(FError);
  }

 private:
  void Fail(const std::exception_ptr& error) {
    const std::lock_guard<std::mutex> hold(FLock);
    FFailed = true;
    if (!FError || Weight(error) > Weight(FError)) FError = error;
  }

  const std::vector<TUploadWork>& FWorks;
  const TUploadStep& FStep;
  std::atomic<size_t> FNext{0};
  std::atomic<bool> FFailed{false};
  std::mutex FLock;
  TLaneTally FTally;
  std::exception_ptr FError;
};

TUploadLanes::TUploadLanes(TTargetFactory factory, int32_t extra, TLogger* logger)
    : FFactory(std::move(factory)), FExtra(std::max(extra, 0)), FLogger(logger) {}

TUploadLanes::~TUploadLanes() {
  Close();
}

bool TUploadLanes::Ready(TLane& lane, const std::string& folder) {
  try {
    if (!lane.Opened) {
      lane.Target->Open();
      lane.Opened = true;
    }
    lane.Target->EnterFolder(folder);
    lane.Stalls = 0;
    lane.Working = true;
    return true;
  } catch (const std::exception& e) {
    // Interrupted (no file left) or stopped by Ctrl+C: nothing to tell, and the lane is made
    // anew when next needed.
    if (lane.Interrupted.load() || TargetCancelRequested()) {
      lane.Interrupted = true;
    } else {
      lane.Unusable = true;
      if (FLogger != nullptr) {
        FLogger->Add(std::string("A further connection could not be used; the uploads go on "
                                 "over fewer: ") +
                         e.what(),
                     mlInformation);
      }
    }
  } catch (...) {
    lane.Unusable = !lane.Interrupted.load();
    lane.Interrupted = !lane.Unusable;
  }
  try {
    if (lane.Target) lane.Target->Close();
  } catch (...) {
    // It is given up either way.
  }
  return false;
}

void TUploadLanes::InterruptIdle(const std::vector<TLane*>& started) {
  for (TLane* lane : started) {
    if (!lane->Working.load()) {
      lane->Interrupted = true;
      lane->Target->Interrupt();
    }
  }
}

void TUploadLanes::DropInterrupted() {
  for (std::unique_ptr<TLane>& lane : FLanes) {
    // A lane that failed before the interrupt came stays unusable: asked again, a server that
    // counts refused log-ins may lock the account out.
    if (!lane->Interrupted.load() || lane->Unusable) continue;
    try {
      lane->Target->Close();
    } catch (...) {
      // Given up either way.
    }
    const int32_t stalls = lane->Opened ? 0 : lane->Stalls + 1;
    lane = std::make_unique<TLane>();
    lane->Stalls = stalls;
    if (stalls >= kMostStalls && !TargetCancelRequested()) {
      lane->Unusable = true;
      if (FLogger != nullptr) {
        FLogger->Add(
            "A further connection did not get ready in time twice; the uploads go on "
            "over fewer.",
            mlInformation);
      }
    }
  }
}

void TUploadLanes::Run(TTarget& main, const std::string& folder,
                       const std::vector<TUploadWork>& works, const TUploadStep& step,
                       TLaneTally& tally) {
  TRun run(works, step);
  const bool several = FFactory && !FOneOnly && works.size() > 1 && !NamesFoldTogether(works);
  const size_t wanted = several ? std::min<size_t>(FExtra, works.size() - 1) : 0;
  while (FLanes.size() < wanted) FLanes.push_back(std::make_unique<TLane>());
  std::vector<std::thread> threads;
  std::vector<TLane*> started;
  for (size_t i = 0; i < wanted; ++i) {
    TLane& lane = *FLanes[i];
    if (lane.Unusable) continue;
    lane.Working = false;
    try {
      // Made here, not on the lane's thread: the factory reads what the main connection learnt.
      if (!lane.Target) lane.Target = FFactory();
      threads.emplace_back([this, &lane, &folder, &run] {
        if (Ready(lane, folder)) run.Drive(*lane.Target);
      });
      started.push_back(&lane);
    } catch (const std::exception&) {
      // No more connections or threads: the files go over those that run, and the threads
      // already started are joined below whatever happens here.
      break;
    }
  }
  run.Drive(main);
  // Every file is taken: a lane still connecting would only keep the attempt waiting (a server
  // that never greets a further connection holds it for the whole time-out).
  InterruptIdle(started);
  for (std::thread& thread : threads) thread.join();
  DropInterrupted();
  if (run.Failed() && !threads.empty() && !TargetCancelRequested()) {
    FOneOnly = true;
    if (FLogger != nullptr) {
      FLogger->Add("Further attempts of this Copy upload over one connection.", mlInformation);
    }
  }
  run.Finish(tally);
}

void TUploadLanes::Close() {
  // A server that does not answer QUIT costs each connection its time-out: they close at once.
  std::vector<std::thread> closing;
  for (std::unique_ptr<TLane>& lane : FLanes) {
    if (!lane->Target) continue;
    TTarget* target = lane->Target.get();
    const auto close = [target] {
      try {
        target->Close();
      } catch (...) {
        // Closing ends the connection whatever the server says.
      }
    };
    try {
      closing.emplace_back(close);
    } catch (const std::exception&) {
      close();
    }
  }
  for (std::thread& thread : closing) thread.join();
  FLanes.clear();
}
