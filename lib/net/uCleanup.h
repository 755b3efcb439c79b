// Cleanup of the leftovers of earlier uploads in the target's current folder (S2, S5, S7):
// a temporary or aside name is touched only when its token is in the transfer journal for this
// target and folder, its real name is one this Copy uploads (or the time probe's), and the run
// that made it no longer lives (or is this run). An aside copy whose real name is missing is
// renamed back, never deleted; one whose real name exists is deleted. A name that only looks like
// ours stays, with one warning per Copy. At most the job's number of names and time per Copy.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "net/uSync.h"
#include "net/uTarget.h"

// Cleans the current folder, whose entries are items (brought up to date for renamed-back
// copies), for the real names uploads. folder is the journal's name of the current folder.
// Journal entries of ended runs whose names are gone are dropped. Raises ETargetError.
void CleanUpLeftovers(TUploadJob& job, const std::string& folder, std::vector<TTargetItem>& items,
                      const std::set<std::string>& uploads);
