#include "net/uUploadLanes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>

#include "platform/File.h"
#include "text/uStrings.h"

namespace {

// A server that never greets a further connection, or never answers it after the log-in, would
// otherwise get a new one for every folder: it may take that for an attack and lock us out.
constexpr int32_t kMostStalls = 2;

// Several connections are measured against one in the first folder with at least kGaugeFiles
// files of like size (within kLikeSize of the folder's median, either way): they go up first,
// kAloneFiles over the Copy's own connection alone, then kSharedFiles of them with several at work
// decide. Medians, so that a few slow replies do not sway it.
constexpr size_t kGaugeFiles = 24;
constexpr size_t kAloneFiles = 5;
constexpr size_t kSharedFiles = 12;
constexpr int64_t kLikeSize = 2;
// Further connections that bring less than this (a server that handles one command at a time
// brings about 1, one that loses time switching between them less) only load the server. Servers
// that serve connections side by side bring two and more, from here and over a slow line alike.
constexpr double kLeastGain = 1.25;

// The upper of the two middle values where there are two; values must not be empty.
template <typename T>
T Median(std::vector<T> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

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

// A file's size for the gauge; 0 when it cannot be read (the upload tells why).
int64_t SizeOf(const TUploadWork& work) {
  if (work.Size >= 0) return work.Size;
  int64_t size = 0;
  uint32_t error = 0;
  return platform::FileSizeOfPath(work.LocalFile, size, error) ? size : 0;
}

// n / d rounded up, for n >= 0 and d > 0.
int64_t UpDivided(int64_t n, int64_t d) {
  return n / d + (n % d != 0 ? 1 : 0);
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

// LaneGain of files per second, or of bytes per second when bytes.
double GainOf(const std::vector<TLaneSample>& samples, bool bytes) {
  std::vector<double> alone;
  std::vector<double> rates;
  for (const TLaneSample& sample : samples) {
    const double amount = bytes ? static_cast<double>(sample.Bytes) : 1;
    if (sample.Seconds <= 0 || amount <= 0) continue;
    if (sample.Busy <= 1) {
      alone.push_back(sample.Seconds / amount);
    } else {
      rates.push_back(sample.Busy * amount / sample.Seconds);
    }
  }
  if (alone.empty() || rates.empty()) return 0;
  return Median(rates) * Median(alone);
}

}  // namespace

double LaneGain(const std::vector<TLaneSample>& samples) {
  return std::max(GainOf(samples, false), GainOf(samples, true));
}

std::vector<bool> LikeSized(const std::vector<int64_t>& sizes) {
  const int64_t median = sizes.empty() ? 0 : Median(sizes);
  std::vector<bool> like;
  for (const int64_t size : sizes) {
    // Divided, not multiplied: a sparse file's size may be near the largest there is.
    like.push_back(size >= UpDivided(median, kLikeSize) && UpDivided(size, kLikeSize) <= median);
  }
  return like;
}

// What the connections of one Run share: the next file, the tallies, the failures, and while
// several connections are gauged against one, the uploads' times.
class TUploadLanes::TRun {
 public:
  enum class TVerdict { Unknown, Several, One };

  // gauge: measure several connections against one, where the works hold enough files of like
  // size; those go up first (the order of a folder's uploads means nothing to the Copy).
  TRun(const std::vector<TUploadWork>& works, const TUploadStep& step, bool gauge)
      : FWorks(works), FStep(step) {
    if (!gauge) return;
    for (const TUploadWork& work : works) FSizes.push_back(SizeOf(work));
    FLike = LikeSized(FSizes);
    if (static_cast<size_t>(std::count(FLike.begin(), FLike.end(), true)) < kGaugeFiles) return;
    FGauge = true;
    for (size_t i = 0; i < works.size(); ++i) {
      if (FLike[i]) FOrder.push_back(i);
    }
    for (size_t i = 0; i < works.size(); ++i) {
      if (!FLike[i]) FOrder.push_back(i);
    }
  }

  // Uploads the next file over target until none is left or one connection failed; a further
  // connection also stops once the gauge found it brings nothing.
  void Drive(TTarget& target, bool main) {
    TLaneTally own;
    while (!FFailed.load() && (main || !FOneWins.load())) {
      const size_t next = FNext.fetch_add(1);
      if (next >= FWorks.size()) break;
      const size_t index = FGauge ? FOrder[next] : next;
      const int32_t busy = FBusy.fetch_add(1) + 1;
      const bool settled = FSettling.load() == 0;
      const auto start = std::chrono::steady_clock::now();
      try {
        FStep(target, own, FWorks[index]);
      } catch (...) {
        FBusy.fetch_sub(1);
        Fail(std::current_exception());
        break;
      }
      const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
      const int32_t most = std::max(busy, FBusy.fetch_sub(1));
      if (FGauge && FLike[index]) Record(main, settled, {most, spent.count(), FSizes[index]});
    }
    const std::lock_guard<std::mutex> hold(FLock);
    FTally.Warnings += own.Warnings;
    FTally.OwnNamesLeft = FTally.OwnNamesLeft || own.OwnNamesLeft;
    if (main) {
      FMainDone = true;
      FChange.notify_all();
    }
  }

  // While gauging, a further connection waits before it connects until the first files went up
  // alone: nothing else may load the server while they do, log-ins included. False when the
  // attempt failed or the Copy's own connection took every file meanwhile: it is not wanted.
  bool AwaitAlone() {
    std::unique_lock<std::mutex> hold(FLock);
    FChange.wait(hold, [this] { return !FGauge || FAloneDone || FFailed.load() || FMainDone; });
    if (FFailed.load() || FMainDone) return false;
    FJoined = true;
    return true;
  }

  // A further connection begins and ends getting ready.
  void Settling() { FSettling.fetch_add(1); }
  void Settled() { FSettling.fetch_sub(1); }

  bool Failed() const { return FError != nullptr; }
  // Whether a further connection went to work (connecting counts); until then one connection
  // alone was at work, and a failure says nothing about several.
  bool Joined() const { return FJoined; }
  TVerdict Verdict() const { return FVerdict; }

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
    FChange.notify_all();
  }

  // An upload of a like-sized file; settled: no further connection was connecting when it began.
  void Record(bool main, bool settled, const TLaneSample& sample) {
    const std::lock_guard<std::mutex> hold(FLock);
    if (FVerdict != TVerdict::Unknown) return;
    if (!FAloneDone) {
      // Only the Copy's own connection is at work until then.
      FSamples.push_back(sample);
      FAloneDone = main && FSamples.size() >= kAloneFiles;
      if (FAloneDone) FChange.notify_all();
      return;
    }
    // Alone once the others connect, or while they log in, an upload would take their log-ins
    // for its own time.
    if (sample.Busy < 2 || !settled) return;
    FSamples.push_back(sample);
    if (++FSharedCount < kSharedFiles) return;
    const double gain = LaneGain(FSamples);
    FVerdict = gain > 0 && gain < kLeastGain ? TVerdict::One : TVerdict::Several;
    FOneWins = FVerdict == TVerdict::One;
  }

  const std::vector<TUploadWork>& FWorks;
  const TUploadStep& FStep;
  bool FGauge = false;
  // While gauging: the works' sizes, which are of like size, and the order they go up in.
  std::vector<int64_t> FSizes;
  std::vector<bool> FLike;
  std::vector<size_t> FOrder;
  std::atomic<size_t> FNext{0};
  std::atomic<bool> FFailed{false};
  std::atomic<int32_t> FBusy{0};
  std::atomic<int32_t> FSettling{0};
  std::atomic<bool> FOneWins{false};
  std::mutex FLock;
  std::condition_variable FChange;
  TLaneTally FTally;
  std::exception_ptr FError;
  bool FMainDone = false;
  bool FAloneDone = false;
  bool FJoined = false;
  size_t FSharedCount = 0;
  std::vector<TLaneSample> FSamples;
  TVerdict FVerdict = TVerdict::Unknown;
};

TUploadLanes::TUploadLanes(TTargetFactory factory, int32_t extra, TLogger* logger)
    : FFactory(std::move(factory)), FExtra(std::max(extra, 0)), FLogger(logger) {}

TUploadLanes::~TUploadLanes() {
  Close();
}

bool TUploadLanes::Ready(TLane& lane, const std::string& folder) {
  try {
    Enter(lane, folder);
    lane.Stalls = 0;
    lane.Working = true;
    return true;
  } catch (const std::exception& e) {
    GiveUp(lane, e.what());
  } catch (...) {
    GiveUp(lane, nullptr);
  }
  return false;
}

void TUploadLanes::Enter(TLane& lane, const std::string& folder) {
  if (lane.Opened) {
    try {
      lane.Target->EnterFolder(folder);
      return;
    } catch (const ETargetError& e) {
      // Refused: the folder, not the connection; Cancelled: interrupted or Ctrl+C.
      if (e.Kind() != TTargetErrorKind::Again) throw;
    }
    try {
      lane.Target->Close();
    } catch (...) {
      // It is made anew either way.
    }
    lane.Opened = false;
  }
  lane.Target->Open();
  lane.Opened = true;
  lane.Target->EnterFolder(folder);
}

void TUploadLanes::GiveUp(TLane& lane, const char* what) {
  // Interrupted (no file left) or stopped by Ctrl+C: nothing to tell, and the lane is made anew
  // when next needed.
  if (lane.Interrupted.load() || TargetCancelRequested()) {
    lane.Interrupted = true;
  } else {
    lane.Unusable = true;
    if (FLogger != nullptr && what != nullptr) {
      FLogger->Add(
          std::string("A further connection could not be used; the uploads go on over fewer: ") +
              what,
          mlInformation);
    }
  }
  try {
    if (lane.Target) lane.Target->Close();
  } catch (...) {
    // It is given up either way.
  }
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

std::vector<TUploadLanes::TLane*> TUploadLanes::Start(TRun& run, const std::string& folder,
                                                      size_t wanted,
                                                      std::vector<std::thread>& threads) {
  while (FLanes.size() < wanted) FLanes.push_back(std::make_unique<TLane>());
  std::vector<TLane*> started;
  for (size_t i = 0; i < wanted; ++i) {
    TLane& lane = *FLanes[i];
    if (lane.Unusable) continue;
    lane.Working = false;
    try {
      // Made here, not on the lane's thread: the factory reads what the main connection learnt.
      if (!lane.Target) lane.Target = FFactory();
      run.Settling();
      try {
        threads.emplace_back([this, &lane, &folder, &run] {
          const bool ready = run.AwaitAlone() && Ready(lane, folder);
          run.Settled();
          if (ready) run.Drive(*lane.Target, false);
        });
      } catch (...) {
        run.Settled();
        throw;
      }
      started.push_back(&lane);
    } catch (const std::exception&) {
      // No more connections or threads: the files go over those that run, and the threads
      // already started are joined whatever happens here.
      break;
    }
  }
  return started;
}

void TUploadLanes::Conclude(const TRun& run) {
  if (run.Failed() && run.Joined() && !TargetCancelRequested()) {
    FOneOnly = true;
    if (FLogger != nullptr) {
      FLogger->Add("Further attempts of this Copy upload over one connection.", mlInformation);
    }
    return;
  }
  if (run.Verdict() == TRun::TVerdict::Unknown) return;
  FGauged = true;
  if (run.Verdict() != TRun::TVerdict::One) return;
  FOneOnly = true;
  Close();
  if (FLogger != nullptr) {
    FLogger->Add("The server serves several connections no faster than one; the uploads of this "
                 "Copy go on over one.",
                 mlInformation);
  }
}

void TUploadLanes::Run(TTarget& main, const std::string& folder,
                       const std::vector<TUploadWork>& works, const TUploadStep& step,
                       TLaneTally& tally) {
  const bool several = FFactory && !FOneOnly && works.size() > 1 && !NamesFoldTogether(works);
  const size_t wanted = several ? std::min<size_t>(FExtra, works.size() - 1) : 0;
  TRun run(works, step, wanted > 0 && !FGauged && works.size() >= kGaugeFiles);
  std::vector<std::thread> threads;
  const std::vector<TLane*> started = Start(run, folder, wanted, threads);
  run.Drive(main, true);
  // Every file is taken: a lane still connecting would only keep the attempt waiting (a server
  // that never greets a further connection holds it for the whole time-out).
  InterruptIdle(started);
  for (std::thread& thread : threads) thread.join();
  DropInterrupted();
  Conclude(run);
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
