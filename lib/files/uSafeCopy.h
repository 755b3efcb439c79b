// Copying a file into a Copy target folder without ever leaving a part under the real name
// (S1, S2, S7): the copy is written as "<dest>.quorvel-<token>.tmp" (journalled first), its size
// checked, and only then renamed over dest. Leftovers of ended runs for the same name are
// removed first when the journal proves them ours.
#pragma once

#include <string>

#include "files/uJournal.h"
#include "platform/File.h"

// Copies source (with its time) to dest as above; false with the reason in error. A dest that
// exists stays as it is until the new copy is complete.
bool CopyFileReplacing(const std::string& source, const std::string& dest,
                       TTransferJournal& journal, std::string& error);

// The guard that makes a copy's temporary file and names it as the copy in flight, in one step
// under DiscardCopyInFlight's lock; it makes nothing once the run is being ended. One copy is in
// flight at a time; ReleaseCopyInFlight forgets it when the copy is done.
platform::CreationGuard ClaimCopyInFlight(const std::string& temporary);
void ReleaseCopyInFlight();

// Removes the temporary copy of the copy in flight (S7), for a run that is being ended from
// another thread while it copies: the run will not come back to the copy. From then on no copy
// starts, and a copy under way makes no temporary copy if it has not made it yet. The journal line
// stays until a later run finds the name gone. Safe from any thread.
void DiscardCopyInFlight();
