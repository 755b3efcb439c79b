// The main log: every unit writes to it through MainLogAdd.
#pragma once

#include <string>

#include "diag/uTypes.h"

// Logs text at level in the main log; nothing when the main log is not open.
void MainLogAdd(const std::string& text, TMessageLevel level);
// True when the main log is open and level is at or above its logging level.
bool LogLevelEnabled(TMessageLevel level);
