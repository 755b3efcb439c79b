#include "uRunContext.h"

#include "uArchiver.h"
#include "uPack.h"

TRunContext::TRunContext()
    : ArchiverPath(FindArchiver()),
      CommandReader(std::make_unique<TEnumReader>(kCommandIdentifiers)) {}
