// The replace protocol of one upload (S1): the new copy goes up under "<name>.quorvel-<token>.tmp",
// is verified (its size, and where the target offers one and the copy is not empty a checksum)
// and only then renamed over the real name. A target that refuses to rename over an existing
// file gets the old copy moved aside under "<name>.quorvel-<token>.old" first; the aside copy is
// deleted only once the real name shows the new size, and renamed back when a step is refused.
// A refusal with no way round ends the Copy (ETargetError Final) with the old copy in place; a
// wrong size or checksum deletes the temporary copy and is tried again. The names were
// journalled before (S2).
#pragma once

#include <string>

#include "diag/uLogger.h"
#include "net/uTarget.h"

// Uploads localFile as name into the target's current folder. Returns the verified entry (its
// time where the target gave one). Raises ETargetError. warnings counts steps left undone that
// do not fail the Copy (an aside copy the target would not delete).
TTargetItem ReplaceFile(TTarget& target, const std::string& localFile, const std::string& name,
                        const std::string& token, TLogger* logger, int32_t& warnings);
