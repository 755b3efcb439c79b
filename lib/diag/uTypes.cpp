/*
 * Keeps MessageLevelNames pointing into a heap array of display names that InitMessageLevelNames
 * builds from the identifiers; ReleaseMessageLevelNames resets the pointers to empty texts before
 * freeing it.
 */
#include "diag/uTypes.h"

std::array<const char*, kMessageLevelCount> MessageLevelNames = {"", "", "", "", "", "", ""};

namespace {
// Owns the texts MessageLevelNames points to.
TArrayOfString* gNameStorage = nullptr;
}  // namespace

char MessageLevelLetter(TMessageLevel level) {
  const size_t i = static_cast<size_t>(level);
  // Past the table the letter is '?'; before InitMessageLevelNames every name is empty, so its
  // letter is '\0'.
  return i < MessageLevelNames.size() ? MessageLevelNames[i][0] : '?';
}

void InitMessageLevelNames() {
  ReleaseMessageLevelNames();
  gNameStorage = new TArrayOfString(EnumDisplayNames(kMessageLevelIdentifiers));
  for (size_t i = 0; i < MessageLevelNames.size(); ++i) {
    MessageLevelNames[i] = (*gNameStorage)[i].c_str();
  }
}

void ReleaseMessageLevelNames() {
  MessageLevelNames.fill("");
  delete gNameStorage;
  gNameStorage = nullptr;
}
