#include "net/uFTPClient.h"

#include <charconv>

#include "net/uURL.h"
#include "platform/Clock.h"
#include "text/uStrings.h"

namespace {

bool HasControlChar(const std::string& text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

bool IsHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool IsIPv6Char(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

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
  const std::string joined = !path.empty() && path[0] == '/' ? path : current + "/" + path;
  std::string result;
  for (char c : joined) {
    if (c == '/' && !result.empty() && result.back() == '/') continue;
    result += c;
  }
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  if (result.empty() || result[0] != '/') result.insert(0, "/");
  return result;
}

// Names go into command lines: a line break in one would start a command of its own.
void CheckRemoteName(const std::string& name) {
  if (HasControlChar(name)) throw EFTPLocalError("Invalid remote name: " + name);
}

}  // namespace

bool SplitFTPHost(const std::string& host, std::string& name, uint16_t& port) {
  port = 21;
  std::string_view rest(host);
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    name = std::string(rest.substr(1, close - 1));
    for (char c : name) {
      if (!IsIPv6Char(c)) return false;
    }
    rest.remove_prefix(close + 1);
    if (rest.empty()) return true;
    return rest[0] == ':' && ReadPort(rest.substr(1), port);
  }
  const size_t colon = rest.find(':');
  name = std::string(rest.substr(0, colon));
  if (name.empty()) return false;
  for (char c : name) {
    if (!IsHostNameChar(c)) return false;
  }
  return colon == std::string_view::npos || ReadPort(rest.substr(colon + 1), port);
}

void TFTPClient::Configure(const TURL& url) {
  FHost = url.Host();
  FUser = url.User();
  FPassword = url.Password();
  FUseTLS = LowerCase(url.Protocol()) == "ftps:";
}

void TFTPClient::Check(const platform::FtpResult& result, const std::string& action) const {
  using platform::FtpFailure;
  if (result.Ok()) return;
  const std::string message = action + ": " + result.Text;
  switch (result.Failure) {
    case FtpFailure::ServerReply:
      throw EFTPReplyError(message, result.ReplyCode);
    case FtpFailure::LocalFile:
      throw EFTPLocalError(message);
    default:
      throw EFTPConnectionError(message);
  }
}

void TFTPClient::Connect(int timeoutMs) {
  Disconnect();
  platform::FtpEndpoint endpoint;
  if (!SplitFTPHost(FHost, endpoint.HostName, endpoint.Port)) {
    throw EFTPConnectionError("Invalid FTP host: " + FHost);
  }
  if (HasControlChar(FUser) || HasControlChar(FPassword)) {
    throw EFTPConnectionError("The FTP user name or password holds a control character.");
  }
  endpoint.User = FUser;
  endpoint.Password = FPassword;
  endpoint.Tls = FUseTLS;
  endpoint.CAFile = FCAFile;
  // Over TLS the data connections are passive: a firewall cannot read an encrypted PORT
  // command to let the server's connection back in, and the system's libcurl (7.88) fails
  // active TLS data connections.
  endpoint.Passive = FPassive || FUseTLS;
  endpoint.TimeoutMs = timeoutMs;
  Check(FSession.Open(endpoint), "Cannot connect to " + FHost);
}

void TFTPClient::Disconnect() {
  FSession.Close();
  FCurrentDir = "/";
  FListing.clear();
}

void TFTPClient::ChangeDir(const std::string& path) {
  CheckRemoteName(path);
  const std::string folder = NormalPath(FCurrentDir, path);
  Check(FSession.Command("CWD " + folder), "Cannot change to folder " + folder);
  FCurrentDir = folder;
}

void TFTPClient::MakeDir(const std::string& path) {
  CheckRemoteName(path);
  const std::string folder = NormalPath(FCurrentDir, path);
  Check(FSession.Command("MKD " + folder), "Cannot create folder " + folder);
}

void TFTPClient::List() {
  FListing.clear();
  std::string text;
  const bool mlsd = FSession.OffersMLSD();
  Check(FSession.List(FCurrentDir, mlsd, text), "Cannot list folder " + FCurrentDir);
  FListing = mlsd ? ParseMLSDListing(text) : ParseLISTListing(text, platform::NowLocal());
}

void TFTPClient::ListFile(const std::string& name) {
  const std::string remote = RemotePath(name);
  TFTPListItem item;
  if (!FSession.OffersMLSD() || !ReadFacts(remote, name, item)) {
    List();
    return;
  }
  for (TFTPListItem& listed : FListing) {
    if (listed.FileName == name) {
      listed = item;
      return;
    }
  }
  FListing.push_back(item);
}

bool TFTPClient::ReadFacts(const std::string& remote, const std::string& name, TFTPListItem& item) {
  std::string facts;
  const platform::FtpResult result = FSession.Facts(remote, facts);
  if (result.Failure == platform::FtpFailure::Connection) Check(result, "Cannot list " + remote);
  // The server writes the name as it likes (often the full path); the facts are what counts.
  const size_t blank = facts.find(' ');
  return result.Ok() && blank != std::string::npos && blank > 0 &&
         ParseMLSDLine(facts.substr(0, blank) + " " + name, item);
}

std::string TFTPClient::RemotePath(const std::string& name) const {
  CheckRemoteName(name);
  return NormalPath(FCurrentDir, name);
}

void TFTPClient::Put(const std::string& localFile, const std::string& remoteName) {
  const std::string remote = RemotePath(remoteName);
  Check(FSession.Store(localFile, remote), "Cannot upload " + localFile + " to " + remote);
}

void TFTPClient::Get(const std::string& remoteName, const std::string& localFile) {
  const std::string remote = RemotePath(remoteName);
  Check(FSession.Retrieve(remote, localFile), "Cannot download " + remote + " to " + localFile);
}

void TFTPClient::Delete(const std::string& remoteName) {
  const std::string remote = RemotePath(remoteName);
  Check(FSession.Command("DELE " + remote), "Cannot delete " + remote);
}

void TFTPClient::Rename(const std::string& from, const std::string& to) {
  const std::string source = RemotePath(from);
  const std::string target = RemotePath(to);
  const std::string action = "Cannot rename " + source + " to " + target;
  Check(FSession.Command("RNFR " + source), action);
  Check(FSession.Command("RNTO " + target), action);
}
