/*
 * Forms the SFTP endpoint from the settings and implements TTarget over one platform::SftpSession.
 * Every session call returns an SftpResult, and Check turns a failure into an ETargetError whose
 * kind KindOf chooses, so callers tell final, refused, cancelled and retryable failures apart. The
 * expected order is Open, then EnterFolder, then List, Stat and the file steps, all of which
 * resolve names against the entered folder through PathOf. EnterFolder makes missing folder
 * levels, keeps its listing for the next List and records the subfolder names that Stat consults.
 */
#include "net/uSFTPTarget.h"

#include <cmath>

#include "files/uFiles.h"
#include "net/uFTPClient.h"
#include "platform/Clock.h"
#include "platform/Dir.h"
#include "platform/File.h"

namespace {

using platform::SftpFailure;
using platform::SftpResult;

// Missing counts as Refused, so a missing name is a refused step and not a retry; any failure not
// listed here becomes Again.
TTargetErrorKind KindOf(SftpFailure failure) {
  switch (failure) {
    case SftpFailure::Cancelled:
      return TTargetErrorKind::Cancelled;
    case SftpFailure::HostKey:
    case SftpFailure::Login:
    case SftpFailure::Unavailable:
      return TTargetErrorKind::Final;
    case SftpFailure::Refused:
    case SftpFailure::Missing:
      return TTargetErrorKind::Refused;
    default:
      return TTargetErrorKind::Again;
  }
}

// With an action the server's text follows it: "Cannot delete a.txt" and "Permission denied" give
// "Cannot delete a.txt: Permission denied".
void Check(const SftpResult& result, const std::string& action) {
  if (result.Ok()) return;
  throw ETargetError(KindOf(result.Failure),
                     action.empty() ? result.Text : action + ": " + result.Text);
}

[[noreturn]] void Unusable(const std::string& text) {
  throw ETargetError(TTargetErrorKind::Final, text);
}

// The keys tried when Environment.ini names none. RSA keys are not among them: Debian's libssh2
// 1.10 signs only with ssh-rsa (SHA-1), which OpenSSH 8.8 and later refuse.
std::vector<std::string> DefaultKeys(const std::string& home) {
  // ed25519 comes before ecdsa, and only regular files are kept, so a folder or pipe under either
  // name is passed over.
  std::vector<std::string> keys;
  for (const char* name : {"id_ed25519", "id_ecdsa"}) {
    const std::string path = home + "/.ssh/" + name;
    if (platform::RegularFileExists(path)) keys.push_back(path);
  }
  return keys;
}

void SetKeys(platform::SftpEndpoint& endpoint, const TSFTPSettings& settings,
             const std::string& home) {
  // A password wins: no key file is set, even when KeyFile names one.
  if (!settings.Password.empty()) return;
  if (!settings.KeyFile.empty()) {
    // Two checks give two messages: a named key that is missing, and one that exists but is not a
    // regular file.
    if (!FileExists(settings.KeyFile)) {
      Unusable("The key file " + settings.KeyFile + " named by SSHKey does not exist.");
    }
    // libssh2 reads the key whole: a pipe would hold the run for good (S5).
    if (!platform::RegularFileExists(settings.KeyFile)) {
      Unusable("The key file " + settings.KeyFile + " named by SSHKey is not a file.");
    }
    endpoint.KeyFiles = {settings.KeyFile};
    return;
  }
  // Without a home folder there are no default keys, so the list stays empty and the settings are
  // unusable.
  if (!home.empty()) endpoint.KeyFiles = DefaultKeys(home);
  if (endpoint.KeyFiles.empty()) {
    Unusable("There is no password in the address and no key: neither ~/.ssh/id_ed25519 nor "
             "~/.ssh/id_ecdsa exists and Environment.ini names no SSHKey (RSA keys are not "
             "used).");
  }
}

}  // namespace

platform::SftpEndpoint SftpEndpointOf(const TSFTPSettings& settings) {
  platform::SftpEndpoint endpoint;
  uint16_t port = 0;
  if (!SplitFTPHost(settings.Host, endpoint.HostName, port)) {
    Unusable("Cannot connect: the address has no valid host.");
  }
  // The port counts only when the last colon comes after the last bracket: "[::1]" gets port 22,
  // "[::1]:2222" gets 2222.
  const size_t colon = settings.Host.rfind(':');
  const size_t bracket = settings.Host.rfind(']');
  const bool portGiven =
      colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  endpoint.Port = portGiven ? port : 22;
  endpoint.User = settings.User;
  endpoint.Password = settings.Password;
  endpoint.KeyPassphrase = settings.KeyPassphrase;
  const std::string home = platform::HomeFolder();
  // A named SSHKnownHosts comes first, then the home's file; with neither the host key cannot be
  // checked.
  if (!settings.KnownHosts.empty()) {
    endpoint.KnownHostsFile = settings.KnownHosts;
  } else if (!home.empty()) {
    endpoint.KnownHostsFile = home + "/.ssh/known_hosts";
  } else {
    Unusable("Cannot check the server's host key: there is no home folder for "
             "~/.ssh/known_hosts and Environment.ini names no SSHKnownHosts.");
  }
  // A missing file knows no host; libssh2 reads an existing one whole, and a pipe would hold the
  // run for good (S5).
  if (platform::PathExists(endpoint.KnownHostsFile) &&
      !platform::RegularFileExists(endpoint.KnownHostsFile)) {
    Unusable("Cannot check the server's host key: " + endpoint.KnownHostsFile +
             " is not a file.");
  }
  // Keys are chosen last, so a host-key problem is reported before a key problem.
  SetKeys(endpoint, settings, home);
  return endpoint;
}

std::string SftpFolderPath(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Paths under "~" stay relative to the home folder: "~/b/" gives "~/b".
  if (path == "~" || path.starts_with("~/")) return path;
  return "/" + (path == "/" ? std::string() : path);
}

std::string TSFTPTarget::Identity() const {
  std::string user;
  for (const char c : FEndpoint.User) {
    // Control characters and DEL are dropped from the user name in the identity.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) user += c;
  }
  const bool v6 = FEndpoint.HostName.find(':') != std::string::npos;
  const std::string host = v6 ? "[" + FEndpoint.HostName + "]" : FEndpoint.HostName;
  const std::string port = FEndpoint.Port == 22 ? "" : ":" + std::to_string(FEndpoint.Port);
  return "sftp://" + (user.empty() ? "" : user + "@") + host + port;
}

void TSFTPTarget::Open() {
  Check(FSession.Open(FEndpoint), "");
}

TTargetCapabilities TSFTPTarget::Capabilities() const {
  TTargetCapabilities caps;
  caps.TimeSide = TTimeSide::TargetTakesLocalTime;
  // The listing carries no times, so a time comes only from Stat.
  caps.ListingShowsTimes = false;
  return caps;
}

std::string TSFTPTarget::PathOf(const std::string& name) const {
  // At the root the join gives "/a", not "//a"; under "~/b" it gives "~/b/a".
  return (FFolder == "/" ? "" : FFolder) + "/" + name;
}

void TSFTPTarget::EnterFolder(const std::string& folder) {
  const std::string path = SftpFolderPath(folder);
  // The listing tells whether the folder exists, and is kept for List, which follows.
  std::vector<platform::SftpEntry> entries;
  SftpResult listed = FSession.List(path, entries);
  if (listed.Failure == SftpFailure::Missing) {
    // Each missing level in turn; one that exists, or that another run made meanwhile, is no
    // failure.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
      const std::string level = path.substr(0, slash);
      if (level != "~") {
        const SftpResult made = FSession.MakeFolder(level);
        // A refused or missing level is taken as one that already exists; other failures end the
        // step.
        if (!made.Ok() && KindOf(made.Failure) != TTargetErrorKind::Refused) Check(made, "");
      }
      if (slash == std::string::npos) break;
    }
    // The folder is listed again once its levels are made, and a failure of that listing still
    // ends the step.
    listed = FSession.List(path, entries);
  }
  Check(listed, "Cannot enter the folder " + path);
  FFolder = path;
  // Further connections of a Copy enter the folder but do not list it.
  FSubfolders.clear();
  for (const platform::SftpEntry& entry : entries) {
    if (entry.IsFolder) FSubfolders.insert(entry.Name);
  }
  FListing = std::move(entries);
}

std::vector<TTargetItem> TSFTPTarget::List() {
  std::vector<platform::SftpEntry> entries;
  // The kept listing serves only the first List; any later call asks the server again.
  if (FListing) {
    entries = std::move(*FListing);
    FListing.reset();
  } else {
    Check(FSession.List(FFolder, entries), "Cannot list " + FFolder);
  }
  std::vector<TTargetItem> items;
  FSubfolders.clear();
  for (const platform::SftpEntry& entry : entries) {
    TTargetItem item;
    item.Name = entry.Name;
    item.IsFolder = entry.IsFolder;
    if (entry.IsFolder) FSubfolders.insert(entry.Name);
    items.push_back(item);
  }
  return items;
}

std::optional<TTargetItem> TSFTPTarget::Stat(const std::string& name, bool) {
  // A name known as a subfolder is reported as absent without asking the server.
  if (FSubfolders.contains(name)) return std::nullopt;
  platform::SftpFileInfo info;
  const SftpResult result = FSession.Stat(PathOf(name), info);
  // A missing name is no failure and gives an empty result; any other failure raises.
  if (result.Failure == SftpFailure::Missing) return std::nullopt;
  Check(result, "Cannot look at " + PathOf(name));
  const platform::TDateTime time =
      info.ModifiedUnix > 0 ? platform::UnixToDateTime(static_cast<double>(info.ModifiedUnix)) : 0;
  return TTargetItem{name, info.Size, time, 1, false};
}

void TSFTPTarget::Store(const std::string& localFile, const std::string& name,
                        const TStoreProgress& progress) {
  // Progress is reported once, after the whole file, as size of size, and not at all when the
  // local size cannot be read.
  Check(FSession.Store(localFile, PathOf(name)), "Cannot upload " + localFile);
  if (progress) {
    int64_t size = 0;
    uint32_t error = 0;
    if (platform::FileSizeOfPath(localFile, size, error)) progress(size, size);
  }
}

void TSFTPTarget::Rename(const std::string& from, const std::string& to) {
  const SftpResult result = FSession.Rename(PathOf(from), PathOf(to));
  if (result.Ok()) return;
  // OpenSSH answers a rename over an existing file as it answers a denied one: only a look at
  // the new name tells them apart.
  if (KindOf(result.Failure) == TTargetErrorKind::Refused && Stat(to, false)) {
    throw ETargetError(TTargetErrorKind::Refused,
                       "The server will not rename " + from + " over the existing " + to);
  }
  Check(result, "Cannot rename " + from + " to " + to);
}

void TSFTPTarget::Delete(const std::string& name) {
  Check(FSession.Delete(PathOf(name)), "Cannot delete " + name);
}

void TSFTPTarget::MakeFolder(const std::string& name) {
  Check(FSession.MakeFolder(PathOf(name)), "Cannot make the folder " + name);
}

bool TSFTPTarget::SetTime(const std::string& name, platform::TDateTime utc) {
  // The time is rounded to whole seconds, so 1.6 s gives 2; a failure raises, so true is the only
  // value returned.
  const auto seconds = static_cast<int64_t>(std::llround(platform::DateTimeToUnix(utc)));
  Check(FSession.SetModified(PathOf(name), seconds), "Cannot set the time of " + name);
  return true;
}
