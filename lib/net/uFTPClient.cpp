/*
 * Wraps a platform::FtpSession in a client that checks hosts and remote names, turns each name
 * into an absolute path under FCurrentDir, and sends commands. Check converts every failed
 * FtpResult into one of the EFTPError exceptions. Requests that need a data connection go through
 * WithData, which switches to passive mode and retries once if the data connection fails. Connect
 * begins by calling Disconnect, which resets the per-connection state: binary mode, the HASH
 * choice, STAT refusal, the current folder and the listing. ListFile refreshes a single entry
 * through MLST facts or STAT/LIST, and lists the whole folder when that fails.
 */
#include "net/uFTPClient.h"

#include <algorithm>
#include <charconv>

#include "net/uURL.h"
#include "platform/Clock.h"
#include "text/uStrings.h"

namespace {

// Casting to unsigned char keeps UTF-8 bytes above 0x7f from reading as negative, so "café" passes
// while "x\r\n" is caught.
bool HasControlChar(const std::string& text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

// Only letters, digits, '-', '.' and '_' are allowed, so "ss@host", "host/path" and "host name"
// are all rejected.
bool IsHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool IsIPv6Char(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

// The whole text must be one decimal number from 1 to 65535: "21x" fails because parsing stops
// early, "" and "0" fail, and "65536" is out of range. On failure, port is left untouched.
bool ReadPort(std::string_view text, uint16_t& port) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 ||
      value > 65535) {
    return false;
  }
  port = static_cast<uint16_t>(value);
  return true;
}

// Folders joined onto the current one, doubled "/" folded, no "/" at the end but for the root.
std::string NormalPath(const std::string& current, const std::string& path) {
  // A relative path is appended to the current folder. For example, "/sub" and "new/" give
  // "/sub/new/", which becomes "/sub/new" once the trailing slash is dropped. "." and ".."
  // segments are kept as written.
  const std::string joined = !path.empty() && path[0] == '/' ? path : current + "/" + path;
  std::string result;
  for (char c : joined) {
    if (c == '/' && !result.empty() && result.back() == '/') continue;
    result += c;
  }
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  // Guarantees a leading "/" even when the current folder lacks one.
  if (result.empty() || result[0] != '/') result.insert(0, "/");
  return result;
}

// Matches lower case only; ReplyDigest lower-cases each word before checking it.
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Servers expand patterns in LIST arguments, and some read a leading "-" as options; a blank may
// split the argument. Such names are found in the full listing instead.
bool SafeListArgument(const std::string& path) {
  // Rejects relative paths and any segment starting with "-" (for example "/a/-x"). The next check
  // rejects "/new file.7z" because of its blank.
  if (path.empty() || path[0] != '/' || path.find("/-") != std::string::npos) return false;
  return path.find_first_of(" *?[]{}~\\") == std::string::npos;
}

// Names go into command lines: a line break in one would start a command of its own.
void CheckRemoteName(const std::string& name) {
  // Throws before anything reaches the server; the offending name appears in the message.
  if (HasControlChar(name)) throw EFTPLocalError("Invalid remote name: " + name);
}

}  // namespace

// The port is set to 21 first, so it keeps that value when no ":port" follows. name may already be
// written when the function returns false.
bool SplitFTPHost(const std::string& host, std::string& name, uint16_t& port) {
  port = 21;
  std::string_view rest(host);
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    // close == 1 means empty brackets ("[]"), which is no host.
    if (close == std::string_view::npos || close == 1) return false;
    name = std::string(rest.substr(1, close - 1));
    for (char c : name) {
      if (!IsIPv6Char(c)) return false;
    }
    rest.remove_prefix(close + 1);
    if (rest.empty()) return true;
    // After "]" only the end of the text or ":port" is accepted, so "[::1]x" fails and "[::1]:990"
    // gives "::1" and 990.
    return rest[0] == ':' && ReadPort(rest.substr(1), port);
  }
  const size_t colon = rest.find(':');
  // With no colon, substr(0, npos) takes the whole text.
  name = std::string(rest.substr(0, colon));
  if (name.empty()) return false;
  for (char c : name) {
    if (!IsHostNameChar(c)) return false;
  }
  return colon == std::string_view::npos || ReadPort(rest.substr(colon + 1), port);
}

// The learnt time basis is cleared only when the text changes. Note that "host" and "host:21"
// count as different hosts.
void TFTPClient::SetHost(const std::string& host) {
  if (host != FHost) {
    FServerOffsetMinutes.reset();
    FFixedTimeRule = false;
  }
  FHost = host;
}

// The protocol is lower-cased before comparing, so "FTPS:" also turns on TLS. The passive mode and
// CA file stay as they were.
void TFTPClient::Configure(const TURL& url) {
  SetHost(url.Host());
  FUser = url.User();
  FPassword = url.Password();
  FUseTLS = LowerCase(url.Protocol()) == "ftps:";
}

// Copies neither the notice handler, the probe settings, nor any connection state; the copy opens
// its own session.
void TFTPClient::CopySettings(const TFTPClient& from) {
  FHost = from.FHost;
  FUser = from.FUser;
  FPassword = from.FPassword;
  FCAFile = from.FCAFile;
  FUseTLS = from.FUseTLS;
  FPassive = from.FPassive;
  FLimits = from.FLimits;
  FServerOffsetMinutes = from.FServerOffsetMinutes;
  FFixedTimeRule = from.FFixedTimeRule;
}

// Any failure kind not listed, including DataConnection, becomes EFTPConnectionError. The message
// is "action: server text".
void TFTPClient::Check(const platform::FtpResult& result, const std::string& action) const {
  using platform::FtpFailure;
  if (result.Ok()) return;
  const std::string message = action + ": " + result.Text;
  switch (result.Failure) {
    case FtpFailure::ServerReply:
      throw EFTPReplyError(message, result.ReplyCode);
    case FtpFailure::LocalFile:
      throw EFTPLocalError(message);
    case FtpFailure::Cancelled:
      throw EFTPCancelled(message);
    case FtpFailure::Unavailable:
      throw EFTPUnavailable(message);
    default:
      throw EFTPConnectionError(message);
  }
}

// Host, user name and password are checked before any network traffic, so a bad address fails
// without connecting.
void TFTPClient::Connect(int timeoutMs) {
  Disconnect();
  platform::FtpEndpoint endpoint;
  // The host text of an unusable address may be the user information of a mistyped one.
  if (!SplitFTPHost(FHost, endpoint.HostName, endpoint.Port)) {
    throw EFTPAddressError("The FTP address has no valid host.");
  }
  if (HasControlChar(FUser) || HasControlChar(FPassword)) {
    throw EFTPAddressError("The FTP user name or password holds a control character.");
  }
  endpoint.User = FUser;
  endpoint.Password = FPassword;
  endpoint.Tls = FUseTLS;
  endpoint.CAFile = FCAFile;
  // Over TLS the data connections are passive: a firewall cannot read an encrypted PORT
  // command to let the server's connection back in, and the system's libcurl (7.88) fails
  // active TLS data connections.
  endpoint.Passive = FPassive || FUseTLS;
  endpoint.Limits = FLimits;
  // The time-out is set on the endpoint's copy, so FLimits keeps its own TimeoutMs.
  endpoint.Limits.TimeoutMs = timeoutMs;
  const platform::FtpResult result = FSession.Open(endpoint);
  // A 530 is handled before Check, because Check would raise a plain EFTPReplyError rather than
  // EFTPLoginError.
  if (result.Failure == platform::FtpFailure::ServerReply && result.ReplyCode == 530) {
    throw EFTPLoginError("Cannot connect to " + FHost + ": " + result.Text, 530);
  }
  Check(result, "Cannot connect to " + FHost);
}

void TFTPClient::Disconnect() {
  FSession.Close();
  FStatRefused = false;
  FBinary = false;
  FHashSelected.clear();
  FCurrentDir = "/";
  FListing.clear();
}

void TFTPClient::ChangeDir(const std::string& path) {
  CheckRemoteName(path);
  const std::string folder = NormalPath(FCurrentDir, path);
  // FCurrentDir changes only after CWD succeeds, so a refusal leaves the current folder as it was.
  Check(FSession.Command("CWD " + folder), "Cannot change to folder " + folder);
  FCurrentDir = folder;
}

// Creates the folder without changing the current folder.
void TFTPClient::MakeDir(const std::string& path) {
  CheckRemoteName(path);
  const std::string folder = NormalPath(FCurrentDir, path);
  Check(FSession.Command("MKD " + folder), "Cannot create folder " + folder);
}

// Only a DataConnection failure triggers the retry, and only once; the second result is returned
// as is for the caller's Check. FPassive stays true afterwards.
platform::FtpResult TFTPClient::WithData(const std::function<platform::FtpResult()>& request) {
  platform::FtpResult result = request();
  if (result.Failure != platform::FtpFailure::DataConnection) return result;
  FPassive = true;
  FSession.SetPassive(true);
  if (FOnNotice) {
    FOnNotice("Active data connections fail (" + result.Text +
              "); passive data connections are used from now on.");
  }
  return request();
}

platform::TDateTime TFTPClient::ServerNow() const {
  if (!FServerOffsetMinutes) return platform::NowLocal();
  // TDateTime counts days, so an offset of 180 minutes adds 180/1440 = 0.125.
  return platform::NowUTC() + *FServerOffsetMinutes / 1440.0;
}

void TFTPClient::List() {
  // Cleared first, so a failed listing leaves the listing empty rather than stale.
  FListing.clear();
  std::string text;
  const bool mlsd = FSession.OffersMLSD();
  FBinary = false;
  Check(WithData([&] { return FSession.List(FCurrentDir, mlsd, text); }),
        "Cannot list folder " + FCurrentDir);
  // LIST parsing takes ServerNow as its reference time, because LIST times are the server's local
  // time.
  FListing = mlsd ? ParseMLSDListing(text) : ParseLISTListing(text, ServerNow());
}

bool TFTPClient::ListOne(const std::string& name, TFTPListItem& item) {
  const std::string remote = RemotePath(name);
  if (FSession.OffersMLSD()) return ReadFacts(remote, name, item);
  return ReadListEntry(remote, name, item);
}

void TFTPClient::ListFile(const std::string& name) {
  TFTPListItem item;
  // ListOne returns false when the entry is refused, the name is unsafe, or no exact entry exists;
  // the full listing then also drops a name that has gone.
  if (!ListOne(name, item)) {
    List();
    return;
  }
  // A found entry replaces the one with the same name, otherwise it is appended.
  for (TFTPListItem& listed : FListing) {
    if (listed.FileName == name) {
      listed = item;
      return;
    }
  }
  FListing.push_back(item);
}

bool TFTPClient::ReadListEntry(const std::string& remote, const std::string& name,
                               TFTPListItem& item) {
  if (!SafeListArgument(remote)) return false;
  std::string text;
  // STAT needs no data connection; LIST serves where the server does not know it.
  platform::FtpResult result;
  // STAT is used until the server answers 500, 501, 502 or 504; after that, LIST is used for the
  // rest of the connection. Other failures leave the flag false.
  if (!FStatRefused) {
    result = FSession.Status(remote, text);
    const int code = result.ReplyCode;
    FStatRefused = result.Failure == platform::FtpFailure::ServerReply &&
                   (code == 500 || code == 501 || code == 502 || code == 504);
  }
  if (FStatRefused) {
    FBinary = false;
    result = WithData([&] { return FSession.ListPath(remote, text); });
  }
  // Connection, local and cancel failures throw here; a server refusal only returns false so the
  // caller can list the whole folder.
  if (result.Failure != platform::FtpFailure::ServerReply) Check(result, "Cannot list " + remote);
  if (!result.Ok()) return false;
  // Servers name the entry as asked ("/folder/name") or by its name alone.
  const TFTPListing entries =
      ParseLISTListing(Replaced(text, " " + remote, " " + name), ServerNow());
  for (const TFTPListItem& entry : entries) {
    if (entry.FileName == name && entry.ItemType == ikFile) {
      item = entry;
      return true;
    }
  }
  return false;
}

bool TFTPClient::ReadFacts(const std::string& remote, const std::string& name, TFTPListItem& item) {
  std::string facts;
  const platform::FtpResult result = FSession.Facts(remote, facts);
  if (result.Failure != platform::FtpFailure::ServerReply) Check(result, "Cannot list " + remote);
  // The server writes the name as it likes (often the full path); the facts are what counts.
  const size_t blank = facts.find(' ');
  // blank > 0 rejects a reply with no facts before the name. The server's own name is replaced by
  // the one asked for.
  return result.Ok() && blank != std::string::npos && blank > 0 &&
         ParseMLSDLine(facts.substr(0, blank) + " " + name, item);
}

std::string TFTPClient::RemotePath(const std::string& name) const {
  CheckRemoteName(name);
  return NormalPath(FCurrentDir, name);
}

void TFTPClient::PutBytes(const std::string& bytes, const std::string& remoteName) {
  const std::string remote = RemotePath(remoteName);
  Check(WithData([&] { return FSession.StoreBytes(bytes, remote); }), "Cannot upload to " + remote);
}

void TFTPClient::Get(const std::string& remoteName, const std::string& localFile,
                     int64_t expectedSize) {
  const std::string remote = RemotePath(remoteName);
  // expectedSize is passed to the session, which uses it to size the transfer's time limit.
  Check(WithData([&] { return FSession.Retrieve(remote, localFile, expectedSize); }),
        "Cannot download " + remote + " to " + localFile);
}

void TFTPClient::Delete(const std::string& remoteName) {
  const std::string remote = RemotePath(remoteName);
  Check(FSession.Command("DELE " + remote), "Cannot delete " + remote);
}

void TFTPClient::Rename(const std::string& from, const std::string& to) {
  const std::string source = RemotePath(from);
  const std::string target = RemotePath(to);
  const std::string action = "Cannot rename " + source + " to " + target;
  // If RNFR is refused, Check throws and RNTO is never sent.
  Check(FSession.Command("RNFR " + source), action);
  Check(FSession.Command("RNTO " + target), action);
}

void TFTPClient::Store(const std::string& localFile, const std::string& remoteName) {
  const std::string remote = RemotePath(remoteName);
  Check(WithData([&] { return FSession.Store(localFile, remote); }),
        "Cannot upload " + localFile + " to " + remote);
  // After a successful store, the connection is treated as binary, so a following SIZE skips TYPE
  // I.
  FBinary = true;
}

namespace {

// The number after the reply code, e.g. "213 1234".
bool ReplyNumber(const std::string& reply, int64_t& value) {
  // The value starts after the three-digit code and its separator, and trailing blanks and CR are
  // trimmed: "213 1234\r" gives 1234. "213 12 x" and negative numbers fail.
  if (reply.size() < 5) return false;
  const char* begin = reply.data() + 4;
  const char* end = reply.data() + reply.size();
  while (end > begin && (end[-1] == ' ' || end[-1] == '\r')) --end;
  const auto [stop, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && stop == end && value >= 0;
}

// The first word of hexadecimal digits of the length of a digest of kind.
std::string ReplyDigest(const std::string& reply, platform::DigestKind kind) {
  // A SHA-256 digest has 64 hex characters, any other kind 32. Words are split at single blanks
  // after the code, and the first word of the right length in hex is returned lower-cased;
  // otherwise an empty string.
  const size_t length = kind == platform::DigestKind::Sha256 ? 64 : 32;
  size_t start = 4;
  while (start < reply.size()) {
    size_t end = reply.find(' ', start);
    if (end == std::string::npos) end = reply.size();
    std::string word = reply.substr(start, end - start);
    bool hex = word.size() == length;
    for (char& c : word) {
      if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
      hex = hex && IsHexDigit(c);
    }
    if (hex) return word;
    start = end + 1;
  }
  return {};
}

}  // namespace

void TFTPClient::Binary(const std::string& failure) {
  if (FBinary) return;
  Check(FSession.Command("TYPE I"), failure);
  FBinary = true;
}

std::optional<int64_t> TFTPClient::SizeOf(const std::string& remoteName) {
  const std::string remote = RemotePath(remoteName);
  // Servers refuse SIZE in ASCII mode, which a listing leaves behind, with the 550 of a missing
  // file; binary mode makes the reply mean what it says.
  Binary("Cannot ask for the size of " + remote);
  const platform::FtpResult result = FSession.Command("SIZE " + remote);
  // Only a 550 means the file is missing; other refusals throw, and a reply with no readable
  // number becomes EFTPConnectionError.
  if (result.Failure == platform::FtpFailure::ServerReply && result.ReplyCode == 550) {
    return std::nullopt;
  }
  Check(result, "Cannot ask for the size of " + remote);
  int64_t size = 0;
  if (!ReplyNumber(result.Text, size)) {
    throw EFTPConnectionError("Cannot read the size of " + remote + ": " + result.Text);
  }
  return size;
}

platform::TDateTime TFTPClient::ModifiedTime(const std::string& remoteName) {
  const std::string remote = RemotePath(remoteName);
  const platform::FtpResult result = FSession.Command("MDTM " + remote);
  // Any server refusal gives 0 rather than an exception.
  if (result.Failure == platform::FtpFailure::ServerReply) return 0;
  Check(result, "Cannot ask for the time of " + remote);
  TFTPListItem item;
  const std::string stamp = result.Text.size() > 4 ? result.Text.substr(4) : std::string();
  // The text after the reply code is passed as an MLSD "modify" fact with the placeholder name
  // "x", so the MLSD time parser reads it; an unreadable stamp gives 0.
  return ParseMLSDLine("modify=" + stamp + "; x", item) ? item.ModifiedDate : 0;
}

namespace {

// The FEAT line of feature, or none.
std::optional<std::string> FeatureLine(const std::string& lines, const std::string& feature) {
  for (size_t start = 0; start < lines.size();) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    // The name must match the whole line or be followed by a blank, so "HASH" does not match
    // "HASHX".
    if (line == feature || line.starts_with(feature + " ")) return line;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

bool TFTPClient::OffersFeature(const std::string& feature) const {
  return FeatureLine(FSession.Features(), feature).has_value();
}

std::string TFTPClient::FeatureArguments(const std::string& feature) const {
  const std::optional<std::string> line = FeatureLine(FSession.Features(), feature);
  // "HASH SHA-256*;MD5" gives "SHA-256*;MD5", while a bare "SIZE" gives an empty string.
  return line && line->size() > feature.size() ? line->substr(feature.size() + 1) : std::string();
}

std::string TFTPClient::Checksum(const std::string& remoteName, platform::DigestKind kind,
                                 int64_t size) {
  const std::string remote = RemotePath(remoteName);
  const bool sha = kind == platform::DigestKind::Sha256;
  // The limit is 30 s plus one millisecond per 52428 bytes (50 MiB/s). For example, 1 GiB adds
  // 20480 ms, for 50480 ms in all; the next line caps it to fit an int.
  const int64_t limit = 30000 + (size > 0 ? size / ((50 << 20) / 1000) : 0);
  const int limitMs = static_cast<int>(std::min<int64_t>(limit, int64_t{1} << 30));
  // A checksum of the bytes as stored, not as an ASCII transfer would send them.
  Binary("Cannot compute the checksum of " + remote);
  std::string command = (sha ? "XSHA256 " : "XMD5 ") + remote;
  // HASH is preferred when FEAT lists it, and OPTS HASH is sent only when the chosen algorithm
  // changes on this connection. Otherwise XSHA256 or XMD5 is sent without checking FEAT.
  if (OffersFeature("HASH")) {
    const std::string algorithm = sha ? "SHA-256" : "MD5";
    if (FHashSelected != algorithm) {
      Check(FSession.Command("OPTS HASH " + algorithm), "Cannot choose checksum " + algorithm);
      FHashSelected = algorithm;
    }
    command = "HASH " + remote;
  }
  const platform::FtpResult result = FSession.Command(command, limitMs);
  Check(result, "Cannot compute the checksum of " + remote);
  return ReplyDigest(result.Text, kind);
}
