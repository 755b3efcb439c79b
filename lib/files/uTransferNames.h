// The names an upload writes for a while beside the real one, each carrying the run's token
// from the transfer journal: the new copy under "<name>.quorvel-<token>.tmp" in a local folder
// and "<name>.quorvel-<token>-<part>.tmp" on a server until it is verified, the old copy under
// "<name>.quorvel-<token>.old" while a target that will not rename over a file swaps the two,
// and the time probe "quorvel-time-probe.quorvel-<token>-<part>.tmp".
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
// The new copy's name on a server: "<name>.quorvel-<token>-<part>.tmp", with a part of its own
// drawn at random for each call. Anyone who can write to the folder sees one upload's name; were
// the next one's foreseeable, a link put under it beforehand would have the server write the
// upload through it, over a file elsewhere. Local folders need no such part: their temporary
// files are made exclusively.
std::string UploadTransferName(const std::string& name, const std::string& token);
// The real name of the time probe; its written name is TemporaryTransferName of it.
extern const char* const kTimeProbeBase;
// False when name does not have the form of a transfer name.
bool ParseTransferName(const std::string& name, TTransferName& parsed);
// Whether name is one of those names, or the time probe's old fixed name
// "quorvel-time-probe.tmp": such names are never taken for backup files.
bool IsOwnTransferName(const std::string& name);
// Whether name is a transfer name, or the archiver's own file beside a temporary one
// ("<temporary>.tmp", "<temporary>.tmp1", ... while it updates a temporary archive). Such local
// files are never uploaded; a name that only holds the mark and a token elsewhere
// ("x.quorvel-0123abcd.tmp.7z") is a user's file.
bool HoldsTransferName(const std::string& name);
