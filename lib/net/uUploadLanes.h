// Several connections to one target, so that the files of a folder go up a few at a time: a
// small archive's upload is mostly waiting for the server's replies to its handful of commands,
// and one connection waits for them one after the other. Each file still goes through the whole
// replace protocol on one connection (S1); no two connections ever write the same name, nor two
// names that a server blind to case takes for one (those go up one after the other). A
// further connection that cannot be made or opened (a server that allows fewer) is no failure:
// the files go over the ones that are open, and it is not asked again in the attempt; one still
// getting ready when no file is left is given up (S5), and after two folders in a row no longer
// made, so that a server that never lets it in is not asked for one in every folder. After a
// failure no connection starts another file, and once all have stopped the failure ends the attempt
// as it would with one connection (S5, S7). Several connections are a gain, never a need: after an
// attempt that failed while several were at work, the Copy's further attempts go over one (servers
// exist that lose track of data connections when one client opens several at once), and so do
// the rest of a Copy's files once a folder of many has shown that the server serves several
// connections no faster than one (a server that handles one command at a time only spends more
// of its processor on each further connection).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diag/uLogger.h"
#include "net/uTarget.h"

// Makes one more connection to the job's target, not yet opened.
using TTargetFactory = std::function<std::unique_ptr<TTarget>()>;

// One file to upload: the local file, its name in the current folder, and its size when it was
// looked at (-1: not known).
struct TUploadWork {
  std::string LocalFile;
  std::string Name;
  int64_t Size = -1;
};

// What one connection's uploads tell the job.
struct TLaneTally {
  int32_t Warnings = 0;       // things left undone that did not fail the Copy
  bool OwnNamesLeft = false;  // a name of ours stays on the target (its journal entry stays)
};

// One upload's time and how many connections were uploading during it (1: it went alone).
struct TLaneSample {
  int32_t Busy = 1;
  double Seconds = 0;
  int64_t Bytes = 0;  // the file's size; 0 when not known
};

// How many times the files per second of one connection alone the connections reach together:
// the median of Busy/Seconds over the samples with several at work, times the median time of
// those that went alone; or the same of bytes per second where that is more. The samples are of
// files of like size (a file's time grows with its size, so files that went alone smaller than
// those that went together would hide a gain, and larger ones make one up); the two kinds cover
// what difference remains. 0 when either kind is missing.
double LaneGain(const std::vector<TLaneSample>& samples);

// Which of sizes (bytes, none negative) are of like size: within a factor of two of their median,
// either way. The gauge times only those.
std::vector<bool> LikeSized(const std::vector<int64_t>& sizes);

// Uploads one file over target; raises ETargetError.
using TUploadStep = std::function<void(TTarget& target, TLaneTally& tally, const TUploadWork&)>;

class TUploadLanes {
 public:
  // At most extra connections besides the job's own, made by factory when first needed and
  // kept until Close. logger must be one that several threads may share.
  TUploadLanes(TTargetFactory factory, int32_t extra, TLogger* logger);
  ~TUploadLanes();
  TUploadLanes(const TUploadLanes&) = delete;
  TUploadLanes& operator=(const TUploadLanes&) = delete;

  // Runs step for every work, over main (whose current folder is folder) and the further
  // connections, which enter folder first; each connection takes the next file when it is free.
  // Adds every connection's tally to tally, then raises the weightiest failure (Cancelled, Final,
  // Refused, any other), if any.
  void Run(TTarget& main, const std::string& folder, const std::vector<TUploadWork>& works,
           const TUploadStep& step, TLaneTally& tally);
  // Closes and forgets the further connections; the next Run makes new ones, unless a failure
  // with several at work has made this one connection's job for good.
  void Close();

 private:
  struct TLane {
    std::unique_ptr<TTarget> Target;
    bool Opened = false;
    bool Unusable = false;  // could not be opened or enter a folder: not tried again
    // Runs in a row in which the lane was interrupted before it had logged in.
    int32_t Stalls = 0;
    // Set once the lane uploads in this Run; one that is still getting ready when no file is
    // left is interrupted and made anew when next needed.
    std::atomic<bool> Working{false};
    std::atomic<bool> Interrupted{false};
  };
  class TRun;

  // Starts a thread for each of up to wanted further connections that may be used; the lanes
  // started.
  std::vector<TLane*> Start(TRun& run, const std::string& folder, size_t wanted,
                            std::vector<std::thread>& threads);
  // What the Copy's later Runs take from this one: a failure with several at work, or the gauge's
  // verdict.
  void Conclude(const TRun& run);
  bool Ready(TLane& lane, const std::string& folder);
  // Opens lane where needed and enters folder. A connection kept from an earlier folder may have
  // been closed by the server while it waited (idle while the others carried their files, or
  // while the first files of a folder went up alone): one that cannot enter the folder for a
  // reason that may pass connects anew once (S5: each step bounded by the client's limits).
  void Enter(TLane& lane, const std::string& folder);
  // Gives lane up after its Open or EnterFolder failed with what (null: not a std::exception).
  void GiveUp(TLane& lane, const char* what);
  // Stops the lanes that are still getting ready: no file is left for them.
  void InterruptIdle(const std::vector<TLane*>& started);
  // Forgets the interrupted lanes' connections after their threads ended; unusable ones stay,
  // and one that twice in a row did not log in in time is not made again.
  void DropInterrupted();

  TTargetFactory FFactory;
  int32_t FExtra;
  bool FOneOnly = false;
  // Whether several connections were measured against one yet; the first folder with enough
  // files does it, once per Copy.
  bool FGauged = false;
  TLogger* FLogger;
  std::vector<std::unique_ptr<TLane>> FLanes;
};
