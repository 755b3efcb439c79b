// The FTP transport over libcurl. One easy handle per session keeps the control connection
// open between requests; each request sets all its options anew. Commands of our own go out
// as curl "quote" commands marked to be allowed to fail, so that a refusal (a folder that does
// not exist) keeps the connection, and their reply is read from the reply lines curl hands
// to the header callback.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "platform/CurlLibrary.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FtpTransport.h"

namespace platform {
namespace {

// Set by CancelFtpTransfers from the console-event thread, read by the progress callback.
std::atomic<bool> CancelRequested{false};

constexpr size_t kMaxReplyText = 300;
constexpr size_t kMaxReplyBody = 1u << 20;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reply text from the server goes into messages and logs: control characters dropped, and
// bounded in length.
std::string CleanReplyText(std::string_view line) {
  std::string text;
  for (char c : line) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) text += c;
    if (text.size() >= kMaxReplyText) break;
  }
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Everything but unreserved characters is percent-encoded; a leading "/" becomes "%2F" so that
// curl takes the path as absolute instead of relative to the log-in folder.
std::string EncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto u = static_cast<unsigned char>(path[i]);
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || IsDigit(path[i]) ||
                       u == '-' || u == '.' || u == '_' || u == '~' || (u == '/' && i > 0);
    if (plain) {
      out += path[i];
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

bool IsRefusal(CURLcode rc) {
  switch (rc) {
    case CURLE_LOGIN_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_USE_REST:
      return true;
    default:
      return false;
  }
}

// 425 is "Can't open data connection": the server could not connect back.
bool IsDataConnectionFailure(CURLcode rc, long replyCode) {
  return rc == CURLE_FTP_PORT_FAILED || rc == CURLE_FTP_ACCEPT_FAILED ||
         rc == CURLE_FTP_ACCEPT_TIMEOUT || replyCode == 425;
}

// The time one transfer of size bytes may take at the floor speed, on top of a command's.
long TransferLimitMs(const FtpEndpoint& endpoint, int64_t size) {
  const int64_t floor =
      endpoint.Limits.FloorBytesPerSecond > 0 ? endpoint.Limits.FloorBytesPerSecond : 1;
  const int64_t ms = endpoint.Limits.CommandLimitMs + (size > 0 ? size / floor * 1000 : 0);
  return static_cast<long>(ms < (int64_t{1} << 31) - 1 ? ms : (int64_t{1} << 31) - 1);
}

FtpResult NotOpen() {
  return {FtpFailure::Connection, 0, "Not connected."};
}

}  // namespace

struct FtpSession::Impl {
  CURL* curl = nullptr;
  // Runs the requests of curl and holds the open connection between them.
  CURLM* multi = nullptr;
  FtpEndpoint endpoint;
  bool mlsd = false;
  // The feature lines of the FEAT reply, upper case, each ended by a line feed.
  std::string features;
  // Reply lines of the current request.
  int lastCode = 0;
  std::string lastText;
  bool inFeatures = false;
  // The lines of a reply between its first and its last (MLST facts, STAT's listing), each
  // without one leading blank and ended by a line feed.
  std::string* replyBody = nullptr;
  // Data of the current request.
  CurlListing listing;
  CurlLocalFile local;
  std::string_view bytes;  // the source of StoreBytes
  char errorBuffer[CURL_ERROR_SIZE] = {};
  bool failed = false;  // the last request failed
  // Set by Interrupt from another thread; ends this session's requests for good.
  std::atomic<bool> interrupted{false};

  ~Impl() { Release(); }

  void Release() {
    // Closing says QUIT on an open connection and waits for the reply; after a failure the
    // server may not answer, and the wait must stay short.
    if (curl != nullptr && failed) Curl().easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 2L);
    CloseHandles(multi, curl);
  }

  std::string BaseUrl() const {
    const std::string& host = endpoint.HostName;
    const bool v6 = host.find(':') != std::string::npos;
    return "ftp://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(endpoint.Port) + "/";
  }

  void OnReplyLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    const bool numbered = line.size() >= 4 && IsDigit(line[0]) && IsDigit(line[1]) &&
                          IsDigit(line[2]) && (line[3] == ' ' || line[3] == '-');
    if (numbered && line.substr(0, 3) == "211") inFeatures = line[3] == '-';
    if (!numbered) {
      if (replyBody != nullptr && replyBody->size() < kMaxReplyBody) {
        replyBody->append(line.substr(!line.empty() && line[0] == ' ' ? 1 : 0));
        replyBody->push_back('\n');
      }
      // Feature lines of the FEAT reply start with a blank.
      if (inFeatures && !line.empty() && line[0] == ' ') {
        if (StartsWithNoCase(line.substr(1), "MLST")) mlsd = true;
        AddFeature(line.substr(1));
      }
      return;
    }
    if (line[3] == ' ') {
      lastCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
      lastText = CleanReplyText(line);
    }
  }

  void AddFeature(std::string_view line) {
    if (features.size() >= kMaxReplyBody) return;
    for (char c : CleanReplyText(line)) {
      features += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    features += '\n';
  }

  static size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
    static_cast<Impl*>(user)->OnReplyLine(std::string_view(data, size * count));
    return size * count;
  }

  bool Stopped() const { return CancelRequested.load() || interrupted.load(); }

  // curl calls it about once a second even while nothing moves, so a cancel takes effect at once.
  static int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const Impl*>(user)->Stopped() ? 1 : 0;
  }

  static size_t BytesCallback(char* buffer, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t n = std::min(size * count, self->bytes.size());
    std::memcpy(buffer, self->bytes.data(), n);
    self->bytes.remove_prefix(n);
    return n;
  }

  // limitMs bounds the whole request, however the server keeps it going.
  void SetBaseOptions(const std::string& url, long limitMs) {
    Curl().easy_reset(curl);
    const long seconds = (endpoint.Limits.TimeoutMs + 999) / 1000;
    Curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    Curl().easy_setopt(curl, CURLOPT_USERNAME, endpoint.User.c_str());
    Curl().easy_setopt(curl, CURLOPT_PASSWORD, endpoint.Password.c_str());
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(endpoint.Limits.TimeoutMs));
    Curl().easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    Curl().easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS,
                       static_cast<long>(endpoint.Limits.TimeoutMs));
    Curl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, limitMs);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                       static_cast<long>(endpoint.Limits.FloorBytesPerSecond));
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(endpoint.Limits.FloorSeconds));
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Impl::ProgressCallback);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    // Full paths in every command: the server's current folder never matters.
    Curl().easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    if (!endpoint.Passive) Curl().easy_setopt(curl, CURLOPT_FTPPORT, "-");
    if (endpoint.Tls) {
      Curl().easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
      Curl().easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
      Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
      Curl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
      if (!endpoint.CAFile.empty())
        Curl().easy_setopt(curl, CURLOPT_CAINFO, endpoint.CAFile.c_str());
    }
    Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Impl::HeaderCallback);
    Curl().easy_setopt(curl, CURLOPT_HEADERDATA, this);
  }

  FtpResult Perform() {
    lastCode = 0;
    lastText.clear();
    local.Error.clear();
    listing.Error.clear();
    errorBuffer[0] = 0;
    const CURLcode rc = Transfer();
    failed = rc != CURLE_OK;
    FtpResult result;
    if (rc == CURLE_OK) return result;
    long code = 0;
    Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (rc == CURLE_ABORTED_BY_CALLBACK && Stopped()) {
      result.Failure = FtpFailure::Cancelled;
      result.Text = CancelRequested.load() ? "Cancelled by the user." : "No longer needed.";
    } else if (!endpoint.Passive && IsDataConnectionFailure(rc, code)) {
      result.Failure = FtpFailure::DataConnection;
      result.ReplyCode = static_cast<int>(code);
      result.Text = lastCode == code && code != 0 ? lastText : ConnectionText(rc);
    } else if (!local.Error.empty()) {
      result.Failure = FtpFailure::LocalFile;
      result.Text = local.Error;
    } else if (!listing.Error.empty()) {
      result.Failure = FtpFailure::Connection;
      result.Text = listing.Error;
    } else if (IsRefusal(rc) && code >= 400 && code < 600) {
      result.Failure = FtpFailure::ServerReply;
      result.ReplyCode = static_cast<int>(code);
      result.Text = lastCode == code ? lastText : std::to_string(code);
    } else {
      result.Failure = FtpFailure::Connection;
      result.Text = ConnectionText(rc);
    }
    return result;
  }

  CURLcode Transfer() {
    return PerformRequest(multi, curl, [this] { return Stopped(); });
  }

  // curl keeps the first detail of a request, and 7.88 notes a harmless one for every
  // accepted active data connection; that one says nothing about the failure.
  std::string ConnectionText(CURLcode rc) const {
    const std::string_view detail(errorBuffer);
    if (detail.empty() || detail.find("inet_ntop()") != std::string_view::npos) {
      return Curl().easy_strerror(rc);
    }
    return std::string(detail);
  }

  // Sends command, logging in first when the connection is new. A refusal of the command
  // itself does not fail the request: curl keeps the connection.
  FtpResult PerformQuote(const std::string& command, long replyLimitMs = 0) {
    SetBaseOptions(BaseUrl(), replyLimitMs > 0 ? replyLimitMs : endpoint.Limits.CommandLimitMs);
    if (replyLimitMs > 0) {
      Curl().easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, (replyLimitMs + 999) / 1000);
    }
    SList quote;
    quote.list = Curl().slist_append(nullptr, ("*" + command).c_str());
    Curl().easy_setopt(curl, CURLOPT_QUOTE, quote.list);
    Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return Perform();
  }

  // Sends command; its reply decides the result, and its last line is the result's text.
  // replyLimitMs > 0 bounds the reply and the whole command instead of the usual limits.
  FtpResult Quote(const std::string& command, long replyLimitMs = 0) {
    FtpResult result = PerformQuote(command, replyLimitMs);
    if (result.Ok()) {
      result.ReplyCode = lastCode;
      result.Text = lastText;
    }
    if (result.Ok() && lastCode >= 400) result.Failure = FtpFailure::ServerReply;
    return result;
  }

  // A listing request on urlPath, with request (e.g. "MLSD") in place of LIST when given.
  FtpResult Listing(const std::string& urlPath, const char* request, std::string& text) {
    text.clear();
    if (curl == nullptr) return NotOpen();
    SetBaseOptions(BaseUrl() + urlPath, endpoint.Limits.ListingLimitMs);
    if (request != nullptr) Curl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request);
    listing.Text = &text;
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CurlListing::Write);
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &listing);
    FtpResult result = Perform();
    listing.Text = nullptr;
    return result;
  }

  // Sends command and keeps the lines of its reply between the first and the last.
  FtpResult QuoteWithBody(const std::string& command, std::string& body) {
    body.clear();
    if (curl == nullptr) return NotOpen();
    replyBody = &body;
    FtpResult result = Quote(command);
    replyBody = nullptr;
    return result;
  }

  // False when the system reports that the file could not be closed (data not written).
  bool CloseFile(uint32_t& error) {
    const bool closed = local.Handle == kInvalidHandle || platform::CloseFile(local.Handle, error);
    local.Handle = kInvalidHandle;
    return closed;
  }
};

FtpSession::FtpSession() : impl_(std::make_unique<Impl>()) {}
FtpSession::~FtpSession() = default;

FtpResult FtpSession::Open(const FtpEndpoint& endpoint) {
  impl_->Release();
  impl_->endpoint = endpoint;
  impl_->failed = false;
  impl_->mlsd = false;
  impl_->features.clear();
  impl_->inFeatures = false;
  std::string reason;
  if (!LoadCurl(reason)) {
    return {FtpFailure::Unavailable, 0, "The FTP library (libcurl) cannot be loaded: " + reason};
  }
  impl_->curl = Curl().easy_init();
  impl_->multi = Curl().multi_init();
  if (impl_->curl == nullptr || impl_->multi == nullptr) {
    impl_->Release();
    return {FtpFailure::Connection, 0, "The FTP library cannot start."};
  }
  // A server that refuses FEAT offers no MLSD; only the log-in can fail here.
  const FtpResult result = impl_->PerformQuote("FEAT");
  if (!result.Ok()) impl_->Release();
  return result;
}

void FtpSession::Interrupt() {
  impl_->interrupted.store(true);
}

bool FtpSession::IsOpen() const {
  return impl_->curl != nullptr;
}

bool FtpSession::OffersMLSD() const {
  return impl_->mlsd;
}

const std::string& FtpSession::Features() const {
  return impl_->features;
}

FtpResult FtpSession::Command(const std::string& command, int replyLimitMs) {
  if (!IsOpen()) return NotOpen();
  return impl_->Quote(command, replyLimitMs);
}

FtpResult FtpSession::List(const std::string& folder, bool mlsd, std::string& listing) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return impl_->Listing(EncodePath(path), mlsd ? "MLSD" : nullptr, listing);
}

FtpResult FtpSession::ListPath(const std::string& path, std::string& listing) {
  // With no path in the address, curl sends the request as it stands.
  const std::string request = "LIST " + path;
  return impl_->Listing("", request.c_str(), listing);
}

FtpResult FtpSession::Facts(const std::string& path, std::string& factLine) {
  FtpResult result = impl_->QuoteWithBody("MLST " + path, factLine);
  factLine = factLine.substr(0, factLine.find('\n'));
  return result;
}

FtpResult FtpSession::Status(const std::string& path, std::string& listing) {
  return impl_->QuoteWithBody("STAT " + path, listing);
}

FtpResult FtpSession::Store(const std::string& localFile, const std::string& remotePath) {
  if (!IsOpen()) return NotOpen();
  impl_->local.Path = localFile;
  FileOpenOptions options;
  options.SequentialScan = true;
  uint32_t error = 0;
  if (!OpenFile(localFile, options, impl_->local.Handle, error)) {
    return {FtpFailure::LocalFile, 0, "Cannot open " + localFile + ": " + SystemErrorText(error)};
  }
  int64_t size = 0;
  if (!FileSizeOfHandle(impl_->local.Handle, size, error)) size = 0;
  impl_->SetBaseOptions(impl_->BaseUrl() + EncodePath(remotePath),
                        TransferLimitMs(impl_->endpoint, size));
  Curl().easy_setopt(impl_->curl, CURLOPT_UPLOAD, 1L);
  Curl().easy_setopt(impl_->curl, CURLOPT_READFUNCTION, &CurlLocalFile::Read);
  Curl().easy_setopt(impl_->curl, CURLOPT_READDATA, &impl_->local);
  FtpResult result = impl_->Perform();
  impl_->CloseFile(error);
  return result;
}

FtpResult FtpSession::StoreBytes(const std::string& bytes, const std::string& remotePath) {
  if (!IsOpen()) return NotOpen();
  impl_->bytes = bytes;
  impl_->SetBaseOptions(impl_->BaseUrl() + EncodePath(remotePath),
                        TransferLimitMs(impl_->endpoint, static_cast<int64_t>(bytes.size())));
  Curl().easy_setopt(impl_->curl, CURLOPT_UPLOAD, 1L);
  Curl().easy_setopt(impl_->curl, CURLOPT_READFUNCTION, &Impl::BytesCallback);
  Curl().easy_setopt(impl_->curl, CURLOPT_READDATA, impl_.get());
  FtpResult result = impl_->Perform();
  impl_->bytes = {};
  return result;
}

FtpResult FtpSession::Retrieve(const std::string& remotePath, const std::string& localFile,
                               int64_t expectedSize) {
  if (!IsOpen()) return NotOpen();
  // The file arrives beside its target and replaces it only when complete: a broken transfer
  // must not leave a truncated file that looks newer than the server's. Opening it first
  // finds a local problem before the server is asked for anything.
  const std::string partial = localFile + ".quorvel-download";
  impl_->local.Path = partial;
  uint32_t error = 0;
  RemoveFile(partial, error);  // left by a broken transfer
  FileOpenOptions options;
  options.Access = FileAccess::Write;
  options.CreateNew = true;
  if (!OpenFile(partial, options, impl_->local.Handle, error)) {
    return {FtpFailure::LocalFile, 0, "Cannot create " + partial + ": " + SystemErrorText(error)};
  }
  impl_->SetBaseOptions(impl_->BaseUrl() + EncodePath(remotePath),
                        TransferLimitMs(impl_->endpoint, expectedSize));
  Curl().easy_setopt(impl_->curl, CURLOPT_WRITEFUNCTION, &CurlLocalFile::Write);
  Curl().easy_setopt(impl_->curl, CURLOPT_WRITEDATA, &impl_->local);
  FtpResult result = impl_->Perform();
  const bool closed = impl_->CloseFile(error);
  if (result.Ok() && !closed) {
    result = {FtpFailure::LocalFile, 0, "Cannot write " + partial + ": " + SystemErrorText(error)};
  }
  if (result.Ok() && !MoveFileReplacing(partial, localFile, error)) {
    result = {FtpFailure::LocalFile, 0,
              "Cannot replace " + localFile + ": " + SystemErrorText(error)};
  }
  if (!result.Ok()) RemoveFile(partial, error);
  return result;
}

void FtpSession::SetPassive(bool passive) {
  impl_->endpoint.Passive = passive;
}

void FtpSession::Close() {
  impl_->Release();
}

void CancelFtpTransfers() {
  CancelRequested.store(true);
}

void ClearFtpCancel() {
  CancelRequested.store(false);
}

bool FtpCancelRequested() {
  return CancelRequested.load();
}

void InitFtpTransport() {
  // Nothing to do before the first session, which loads the library.
}

void ShutDownFtpTransport() {
  UnloadCurl();
}

}  // namespace platform
