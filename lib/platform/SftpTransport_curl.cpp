// The SFTP transport over libcurl's SSH side (libssh2). One easy handle on one multi handle keeps
// the SSH connection between requests; each request sets all its options anew. The host key is
// checked by curl against the known_hosts file and handed to our callback, which accepts only a
// key the file holds for the host and never lets curl write the file (FINE_ADD_TO_FILE and
// FINE_REPLACE are never answered). CURLOPT_SSH_HOSTKEYFUNCTION is not used: with it, curl 7.88
// skips the known_hosts file altogether. Server-side steps go as curl "quote" commands.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/CurlLibrary.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/SftpHostKey.h"
#include "platform/SftpTransport.h"

namespace platform {
namespace {

bool Unreserved(unsigned char u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
         u == '.' || u == '_' || u == '~' || u == '/';
}

// The path as curl's address takes it: every byte but unreserved ones percent-encoded; "~/x"
// becomes "/~/x", which curl reads as x in the user's home.
std::string UrlPath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string full = path.starts_with("~/") || path == "~" ? "/" + path : path;
  std::string out;
  for (const char c : full) {
    const auto u = static_cast<unsigned char>(c);
    if (Unreserved(u)) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// A path as an argument of a quote command: in double quotes, with '"' and '\' escaped. curl
// reads "~/" only outside quotes; a relative path means the same, since the server starts in the
// user's home. Only the first "~" is the home: "~/~" is a file named "~" in it.
std::string QuotedPath(const std::string& path) {
  std::string plain = path == "~" ? std::string() : path;
  if (plain.starts_with("~/")) plain.erase(0, 2);
  if (plain.empty()) plain = ".";
  std::string out = "\"";
  for (const char c : plain) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// "Wed, 01 Jan 2025 12:00:00 GMT", the form curl's mtime command reads.
std::string HttpDate(int64_t unixSeconds) {
  static constexpr const char* kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int64_t days = (unixSeconds >= 0 ? unixSeconds : unixSeconds - 86399) / 86400;
  const int64_t second = unixSeconds - days * 86400;
  // Civil date from days since 1970 (proleptic Gregorian calendar).
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const auto two = [](int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  return std::string(kDays[((days % 7) + 7) % 7]) + ", " + two(day) + " " + kMonths[month - 1] +
         " " + std::to_string(year) + " " + two(second / 3600) + ":" + two(second / 60 % 60) +
         ":" + two(second % 60) + " GMT";
}

bool IsRefusal(CURLcode rc) {
  switch (rc) {
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
      return true;
    default:
      return false;
  }
}

// The known_hosts file's text; false when it cannot be read whole within a bound no real file
// reaches.
bool ReadKnownHosts(const std::string& path, std::string& text) {
  constexpr int64_t kLimit = int64_t{64} << 20;
  FileOpenOptions options;
  options.SequentialScan = true;
  FileHandle handle = kInvalidHandle;
  uint32_t error = 0;
  if (!OpenFile(path, options, handle, error)) return false;
  text.clear();
  char buffer[65536];
  int64_t done = 0;
  bool ok = true;
  while ((ok = ReadFile(handle, buffer, sizeof buffer, done, error)) && done > 0) {
    text.append(buffer, static_cast<size_t>(done));
    if (static_cast<int64_t>(text.size()) > kLimit) {
      ok = false;
      break;
    }
  }
  CloseFile(handle, error);
  return ok;
}

SftpResult NotOpen() {
  return {SftpFailure::Connection, "Not connected."};
}

}  // namespace

struct SftpSession::Impl {
  CURL* curl = nullptr;
  CURLM* multi = nullptr;  // holds the open connection between requests
  SftpEndpoint endpoint;
  std::string password;      // of the current log-in attempt
  std::string keyFile;       // of the current log-in attempt; empty: the password
  std::optional<THostKeyProblem> hostKey;  // set by the callback of the last request
  CurlListing listing;
  CurlLocalFile local;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURLcode lastCode = CURLE_OK;  // of the last request
  std::atomic<bool> interrupted{false};

  ~Impl() { Release(); }

  void Release() {
    CloseHandles(multi, curl);
  }

  std::string Url(const std::string& path) const {
    const std::string& host = endpoint.HostName;
    const bool v6 = host.find(':') != std::string::npos;
    return "sftp://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(endpoint.Port) +
           UrlPath(path.empty() ? "/" : path);
  }

  bool Stopped() const { return FtpCancelRequested() || interrupted.load(); }

  static int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const Impl*>(user)->Stopped() ? 1 : 0;
  }

  // Only a key that the known_hosts file holds for this host and does not mark "@revoked" goes
  // through: libssh2 reads no markers, and takes a revoked key that another line names. curl is
  // never told to add or replace a line.
  static int KeyCallback(CURL*, const curl_khkey*, const curl_khkey* found, curl_khmatch match,
                         void* user) {
    auto* self = static_cast<Impl*>(user);
    THostKeyProblem problem;
    problem.Host = self->endpoint.HostName;
    problem.Port = self->endpoint.Port;
    problem.KnownHostsFile = self->endpoint.KnownHostsFile;
    problem.Changed = match == CURLKHMATCH_MISMATCH;
    std::string blob;
    if (found != nullptr && found->key != nullptr && found->len > 0) {
      blob.assign(found->key, found->len);
      problem.TypeName = SshKeyTypeName(blob);
      problem.Fingerprint = SshFingerprint(blob);
    }
    // A file that cannot be read now vouches for nothing.
    std::string knownHosts;
    const bool read = ReadKnownHosts(self->endpoint.KnownHostsFile, knownHosts);
    problem.Revoked = read && RevokesKey(knownHosts, blob);
    if (match == CURLKHMATCH_OK && read && !problem.Revoked && !blob.empty()) {
      return CURLKHSTAT_FINE;
    }
    self->hostKey = problem;
    return CURLKHSTAT_REJECT;
  }

  void SetLogin() {
    Curl().easy_setopt(curl, CURLOPT_USERNAME, endpoint.User.c_str());
    if (keyFile.empty()) {
      Curl().easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
      Curl().easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                         static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
      return;
    }
    // An empty public key file makes libssh2 derive the public key from the private one.
    Curl().easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
    Curl().easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE, keyFile.c_str());
    Curl().easy_setopt(curl, CURLOPT_SSH_PUBLIC_KEYFILE, "");
    Curl().easy_setopt(curl, CURLOPT_KEYPASSWD, endpoint.KeyPassphrase.c_str());
  }

  // limitMs bounds the whole request, however the server keeps it going.
  void SetBaseOptions(const std::string& path, long limitMs) {
    Curl().easy_reset(curl);
    const FtpLimits& limits = endpoint.Limits;
    Curl().easy_setopt(curl, CURLOPT_URL, Url(path).c_str());
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "sftp");
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    SetLogin();
    Curl().easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS, endpoint.KnownHostsFile.c_str());
    Curl().easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, &Impl::KeyCallback);
    Curl().easy_setopt(curl, CURLOPT_SSH_KEYDATA, this);
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.TimeoutMs));
    Curl().easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                       static_cast<long>((limits.TimeoutMs + 999) / 1000));
    Curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, limitMs);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                       static_cast<long>(limits.FloorBytesPerSecond));
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.FloorSeconds));
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::ProgressCallback);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  }

  std::string DetailText(CURLcode rc) const {
    const std::string_view detail(errorBuffer);
    return detail.empty() ? std::string(Curl().easy_strerror(rc)) : std::string(detail);
  }

  SftpResult Perform() {
    local.Error.clear();
    listing.Error.clear();
    hostKey.reset();
    errorBuffer[0] = 0;
    const CURLcode rc = PerformRequest(multi, curl, [this] { return Stopped(); });
    lastCode = rc;
    if (rc == CURLE_OK) return {};
    if (rc == CURLE_ABORTED_BY_CALLBACK && Stopped()) {
      return {SftpFailure::Cancelled,
              FtpCancelRequested() ? "Cancelled by the user." : "No longer needed."};
    }
    if (hostKey) return {SftpFailure::HostKey, HostKeyMessage(*hostKey)};
    if (!local.Error.empty()) return {SftpFailure::LocalFile, local.Error};
    if (!listing.Error.empty()) return {SftpFailure::Connection, listing.Error};
    if (rc == CURLE_LOGIN_DENIED) return {SftpFailure::Login, DetailText(rc)};
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND) return {SftpFailure::Missing, DetailText(rc)};
    if (IsRefusal(rc)) return {SftpFailure::Refused, DetailText(rc)};
    return {SftpFailure::Connection, DetailText(rc)};
  }

  // One server-side command on a connection that is there or made now.
  SftpResult Quote(const std::string& command) {
    if (curl == nullptr) return NotOpen();
    SetBaseOptions("/", endpoint.Limits.CommandLimitMs);
    SList quote;
    quote.list = Curl().slist_append(nullptr, command.c_str());
    Curl().easy_setopt(curl, CURLOPT_QUOTE, quote.list);
    Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return Perform();
  }

  // Logs in with the current password or key: a request that only connects.
  SftpResult LogIn() {
    SetBaseOptions("/", endpoint.Limits.CommandLimitMs);
    Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return Perform();
  }

  // Each key in turn; the first that the server takes stays for the later requests.
  SftpResult LogInWithKeys() {
    std::string tried;
    for (const std::string& key : endpoint.KeyFiles) {
      keyFile = key;
      const SftpResult result = LogIn();
      if (result.Failure != SftpFailure::Login) return result;
      tried += (tried.empty() ? "" : ", ") + key;
    }
    if (endpoint.KeyFiles.empty()) {
      return {SftpFailure::Login, "There is no password in the address and no key to log in with."};
    }
    return {SftpFailure::Login, "The server refused the log-in of " + endpoint.User +
                                    " with the keys tried: " + tried +
                                    " (an encrypted key needs its SSHKeyPassphrase)."};
  }
};

SftpSession::SftpSession() : impl_(std::make_unique<Impl>()) {}
SftpSession::~SftpSession() = default;

SftpResult SftpSession::Open(const SftpEndpoint& endpoint) {
  if (impl_->curl != nullptr) impl_->Release();
  impl_->endpoint = endpoint;
  std::string reason;
  if (!LoadCurl(reason)) {
    return {SftpFailure::Unavailable, "The SFTP library (libcurl) cannot be loaded: " + reason};
  }
  if (!CurlSupports("sftp")) {
    return {SftpFailure::Unavailable,
            "This build cannot copy to SFTP servers: its libcurl has no SSH."};
  }
  if (endpoint.KnownHostsFile.empty()) {
    return {SftpFailure::Unavailable, "No known_hosts file to check the server's host key with."};
  }
  impl_->curl = Curl().easy_init();
  impl_->multi = Curl().multi_init();
  if (impl_->curl == nullptr || impl_->multi == nullptr) {
    impl_->Release();
    return {SftpFailure::Connection, "The SFTP library cannot start."};
  }
  impl_->password = endpoint.Password;
  impl_->keyFile.clear();
  SftpResult result;
  if (!endpoint.Password.empty()) {
    result = impl_->LogIn();
    if (result.Failure == SftpFailure::Login) {
      result.Text = "The server refused the log-in of " + endpoint.User + " with the password.";
    }
  } else {
    result = impl_->LogInWithKeys();
  }
  if (!result.Ok()) impl_->Release();
  return result;
}

bool SftpSession::IsOpen() const {
  return impl_->curl != nullptr;
}

SftpResult SftpSession::List(const std::string& folder, std::vector<SftpEntry>& entries) {
  entries.clear();
  if (!IsOpen()) return NotOpen();
  std::string text;
  impl_->SetBaseOptions(folder.ends_with("/") ? folder : folder + "/",
                        impl_->endpoint.Limits.ListingLimitMs);
  impl_->listing.Text = &text;
  Curl().easy_setopt(impl_->curl, CURLOPT_WRITEFUNCTION, &CurlListing::Write);
  Curl().easy_setopt(impl_->curl, CURLOPT_WRITEDATA, &impl_->listing);
  const SftpResult result = impl_->Perform();
  impl_->listing.Text = nullptr;
  if (!result.Ok()) return result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SftpEntry entry;
    if (ParseLongEntry(line, entry)) entries.push_back(entry);
    start = end + 1;
  }
  return result;
}

SftpResult SftpSession::Stat(const std::string& path, SftpFileInfo& info) {
  info = {};
  if (!IsOpen()) return NotOpen();
  impl_->SetBaseOptions(path, impl_->endpoint.Limits.CommandLimitMs);
  Curl().easy_setopt(impl_->curl, CURLOPT_NOBODY, 1L);
  Curl().easy_setopt(impl_->curl, CURLOPT_FILETIME, 1L);
  const SftpResult result = impl_->Perform();
  if (!result.Ok()) return result;
  curl_off_t size = -1;
  curl_off_t time = -1;
  Curl().easy_getinfo(impl_->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  Curl().easy_getinfo(impl_->curl, CURLINFO_FILETIME_T, &time);
  info.Size = size;
  info.ModifiedUnix = time > 0 ? time : 0;
  return result;
}

SftpResult SftpSession::Store(const std::string& localFile, const std::string& remotePath) {
  if (!IsOpen()) return NotOpen();
  impl_->local.Path = localFile;
  FileOpenOptions options;
  options.SequentialScan = true;
  uint32_t error = 0;
  if (!OpenFile(localFile, options, impl_->local.Handle, error)) {
    return {SftpFailure::LocalFile, "Cannot open " + localFile + ": " + SystemErrorText(error)};
  }
  int64_t size = 0;
  if (!FileSizeOfHandle(impl_->local.Handle, size, error)) size = 0;
  const FtpLimits& limits = impl_->endpoint.Limits;
  const int64_t floor = std::max<int64_t>(limits.FloorBytesPerSecond, 1);
  const int64_t limitMs = std::min<int64_t>(limits.CommandLimitMs + size / floor * 1000, INT32_MAX);
  impl_->SetBaseOptions(remotePath, static_cast<long>(limitMs));
  Curl().easy_setopt(impl_->curl, CURLOPT_UPLOAD, 1L);
  Curl().easy_setopt(impl_->curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  Curl().easy_setopt(impl_->curl, CURLOPT_READFUNCTION, &CurlLocalFile::Read);
  Curl().easy_setopt(impl_->curl, CURLOPT_READDATA, &impl_->local);
  SftpResult result = impl_->Perform();
  CloseFile(impl_->local.Handle, error);
  impl_->local.Handle = kInvalidHandle;
  // A write the server fails comes back as the SSH layer's bare error: SFTP carries no reason
  // for it, and the admin needs the likely one.
  if (impl_->lastCode == CURLE_SSH && result.Failure == SftpFailure::Connection) {
    result.Text += ": the connection was lost, or the server stopped taking the data (a full "
                   "disk or a quota on the server is the usual cause)";
  }
  return result;
}

SftpResult SftpSession::Rename(const std::string& from, const std::string& to) {
  return impl_->Quote("rename " + QuotedPath(from) + " " + QuotedPath(to));
}

SftpResult SftpSession::Delete(const std::string& path) {
  return impl_->Quote("rm " + QuotedPath(path));
}

SftpResult SftpSession::MakeFolder(const std::string& path) {
  return impl_->Quote("mkdir " + QuotedPath(path));
}

SftpResult SftpSession::SetModified(const std::string& path, int64_t unixSeconds) {
  return impl_->Quote("mtime \"" + HttpDate(unixSeconds) + "\" " + QuotedPath(path));
}

void SftpSession::Close() {
  impl_->Release();
}

void SftpSession::Interrupt() {
  impl_->interrupted.store(true);
}


}  // namespace platform
