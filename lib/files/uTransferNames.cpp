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

std::string UploadTransferName(const std::string& name, const std::string& token) {
  return name + kMark + token + "-" + NewJournalToken() + ".tmp";
}

namespace {

// "<real>.quorvel-<token>": the real name and the token.
bool ParseMarked(std::string_view body, TTransferName& parsed) {
  const std::string_view mark(kMark);
  const size_t tail = mark.size() + kTokenLength;
  if (body.size() <= tail || body.substr(body.size() - tail, mark.size()) != mark) return false;
  const std::string token(body.substr(body.size() - kTokenLength));
  if (!IsJournalToken(token)) return false;
  parsed.Real = std::string(body.substr(0, body.size() - tail));
  parsed.Token = token;
  return true;
}

}  // namespace

bool ParseTransferName(const std::string& name, TTransferName& parsed) {
  if (name.size() < 4) return false;
  const std::string_view end = std::string_view(name).substr(name.size() - 4);
  if (end != ".tmp" && end != ".old") return false;
  const std::string_view body = std::string_view(name).substr(0, name.size() - 4);
  TTransferName found;
  found.Kind = end == ".tmp" ? TTransferKind::Temporary : TTransferKind::Aside;
  bool ok = ParseMarked(body, found);
  // An upload's name: the token, then a part of its own.
  const size_t own = kTokenLength + 1;
  if (!ok && found.Kind == TTransferKind::Temporary && body.size() > own &&
      body[body.size() - own] == '-' &&
      IsJournalToken(std::string(body.substr(body.size() - kTokenLength)))) {
    ok = ParseMarked(body.substr(0, body.size() - own), found);
  }
  if (ok) parsed = found;
  return ok;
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
