/*
 * A new name is stored and loaded at once through RWOptions(false).
 */
#include "files/uRWFile.h"

void TRWFile::SetFileName(const std::string& name) {
  if (name == fileName_) return;
  fileName_ = name;
  RWOptions(false);
}
