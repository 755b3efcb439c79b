#include "uRunContext.h"

#include "files/uDIniFile.h"
#include "uArchiver.h"
#include "uPack.h"

TRunContext::TRunContext()
    : ArchiverPath(FindArchiver()),
      CommandReader(std::make_unique<TEnumReader>(kCommandIdentifiers)) {
  // The archiver's place in registry.ini was not read: the 7-Zip found may not be the one meant.
  if (RegistryFileUnreadable()) Outcome.Note(TRunEvent::SettingsNotRead);
}
