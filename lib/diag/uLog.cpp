#include "diag/uLog.h"

// The log file itself comes with the file layer; until then nothing is logged.
void MainLogAdd(const std::string& text, TMessageLevel level) {
  (void)text;
  (void)level;
}

bool LogLevelEnabled(TMessageLevel level) {
  (void)level;
  return false;
}
