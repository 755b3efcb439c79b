// The names an upload writes for a while beside the real one, each carrying the run's token
// from the transfer journal: the new copy under "<name>.quorvel-<token>.tmp" until it is
// verified, the old copy under "<name>.quorvel-<token>.old" while a target that will not rename
// over a file swaps the two, and the time probe "quorvel-time-probe.quorvel-<token>.tmp".
#pragma once

#include <cstdint>
#include <string>

enum class TTransferKind : uint8_t { Temporary, Aside };

// A name split into the real name it stands for, the token and its kind.
struct TTransferName {
  std::string Real;
  std::string Token;
  TTransferKind Kind = TTransferKind::Temporary;
};

std::string TemporaryTransferName(const std::string& name, const std::string& token);
std::string AsideTransferName(const std::string& name, const std::string& token);
// The real name of the time probe; its written name is TemporaryTransferName of it.
extern const char* const kTimeProbeBase;
// False when name does not have the form of a transfer name.
bool ParseTransferName(const std::string& name, TTransferName& parsed);
// Whether name is one of those names, or the time probe's old fixed name
// "quorvel-time-probe.tmp": such names are never taken for backup files.
bool IsOwnTransferName(const std::string& name);
// Whether name holds a transfer name's mark and token anywhere: a transfer name, or a file that
// another program made beside one (the archiver's own "<temporary>.tmp" while it updates a
// temporary archive). Such local files are never uploaded.
bool HoldsTransferName(const std::string& name);
