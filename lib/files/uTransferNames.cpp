#include "files/uTransferNames.h"

#include "files/uJournal.h"

namespace {

constexpr const char* kMark = ".quorvel-";
constexpr size_t kTokenLength = 8;
// Written by earlier versions before the probe took the run's token.
constexpr const char* kOldTimeProbeName = "quorvel-time-probe.tmp";

}  // namespace

const char* const kTimeProbeBase = "quorvel-time-probe";

std::string TemporaryTransferName(const std::string& name, const std::string& token) {
  return name + kMark + token + ".tmp";
}

std::string AsideTransferName(const std::string& name, const std::string& token) {
  return name + kMark + token + ".old";
}

bool ParseTransferName(const std::string& name, TTransferName& parsed) {
  const std::string_view mark(kMark);
  const size_t tail = mark.size() + kTokenLength + 4;
  if (name.size() <= tail) return false;
  const std::string_view rest = std::string_view(name).substr(name.size() - tail);
  if (!rest.starts_with(mark)) return false;
  const std::string_view end = rest.substr(tail - 4);
  if (end != ".tmp" && end != ".old") return false;
  const std::string token(rest.substr(mark.size(), kTokenLength));
  if (!IsJournalToken(token)) return false;
  parsed.Real = name.substr(0, name.size() - tail);
  parsed.Token = token;
  parsed.Kind = end == ".tmp" ? TTransferKind::Temporary : TTransferKind::Aside;
  return true;
}

bool IsOwnTransferName(const std::string& name) {
  TTransferName parsed;
  return name == kOldTimeProbeName || ParseTransferName(name, parsed);
}

bool HoldsTransferName(const std::string& name) {
  TTransferName parsed;
  if (ParseTransferName(name, parsed)) return true;
  // The archiver's own "<temporary>.tmp", "<temporary>.tmp1", ... beside a temporary archive.
  // Only these shapes: a user's "x.quorvel-0123abcd.tmp.7z" is a backup like any other.
  const size_t last = name.find_last_not_of("0123456789");
  if (last == std::string::npos || last < 3 || name.compare(last - 3, 4, ".tmp") != 0) {
    return false;
  }
  return ParseTransferName(name.substr(0, last - 3), parsed) &&
         parsed.Kind == TTransferKind::Temporary;
}
