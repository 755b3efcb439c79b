#include "diag/uTypes.h"

TArrayOfString MessageLevelNames;

char MessageLevelLetter(TMessageLevel level) {
  const size_t i = static_cast<size_t>(level);
  return i < MessageLevelNames.size() ? FirstChar(MessageLevelNames[i]) : '?';
}

void InitMessageLevelNames() { MessageLevelNames = EnumDisplayNames(kMessageLevelIdentifiers); }

void ReleaseMessageLevelNames() { TArrayOfString().swap(MessageLevelNames); }
