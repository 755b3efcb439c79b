#include "platform/CurlLibrary.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Error.h"
#include "platform/SharedLibrary.h"

namespace platform {
namespace {

CurlApi* LoadedCurl = nullptr;

template <class F>
bool Bind(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(LibrarySymbol(library, name));
  return function != nullptr;
}

// How long a request waits for its sockets before curl gets another turn (see PerformRequest): 1 ms
// after anything moved, doubling up to 8 ms while nothing does.
constexpr int kFirstPollMs = 1;
constexpr int kLongestPollMs = 8;

// A listing larger than this is no honest listing of one folder.
constexpr size_t kMaxListingBytes = 64u << 20;

// Guards the one-time set-up: sessions may start on several threads at once.
std::mutex LoadLock;

}  // namespace

bool LoadCurl(std::string& reason) {
  const std::lock_guard<std::mutex> lock(LoadLock);
  if (LoadedCurl != nullptr) return true;
  void* library = LoadFtpLibrary(reason);
  if (library == nullptr) return false;
  auto* api = new CurlApi();
  api->Library = library;
  const bool bound = Bind(library, "curl_global_init", api->global_init) &&
                     Bind(library, "curl_global_cleanup", api->global_cleanup) &&
                     Bind(library, "curl_version_info", api->version_info) &&
                     Bind(library, "curl_easy_init", api->easy_init) &&
                     Bind(library, "curl_easy_setopt", api->easy_setopt) &&
                     Bind(library, "curl_easy_getinfo", api->easy_getinfo) &&
                     Bind(library, "curl_easy_reset", api->easy_reset) &&
                     Bind(library, "curl_easy_cleanup", api->easy_cleanup) &&
                     Bind(library, "curl_easy_strerror", api->easy_strerror) &&
                     Bind(library, "curl_slist_append", api->slist_append) &&
                     Bind(library, "curl_slist_free_all", api->slist_free_all) &&
                     Bind(library, "curl_multi_init", api->multi_init) &&
                     Bind(library, "curl_multi_add_handle", api->multi_add_handle) &&
                     Bind(library, "curl_multi_remove_handle", api->multi_remove_handle) &&
                     Bind(library, "curl_multi_perform", api->multi_perform) &&
                     Bind(library, "curl_multi_poll", api->multi_poll) &&
                     Bind(library, "curl_multi_info_read", api->multi_info_read) &&
                     Bind(library, "curl_multi_cleanup", api->multi_cleanup);
  if (!bound || api->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    reason = "the library lacks functions or cannot start";
    UnloadLibrary(library);
    delete api;
    return false;
  }
  LoadedCurl = api;
  return true;
}

const CurlApi& Curl() {
  return *LoadedCurl;
}

bool CurlSupports(const char* protocol) {
  const curl_version_info_data* info = Curl().version_info(CURLVERSION_NOW);
  if (info == nullptr || info->protocols == nullptr) return false;
  for (const char* const* p = info->protocols; *p != nullptr; ++p) {
    if (std::strcmp(*p, protocol) == 0) return true;
  }
  return false;
}

// Runs the request as curl_easy_perform would, but never waits long between turns. With
// nothing to wait for, curl_easy_perform sleeps a whole second, and libcurl 7.88 gets there on
// a passive transfer whenever the 227/229 reply is read in the same turn as the command: the
// data connection is set up but only started in the next turn, and until then there is no
// socket or timer to wake it (the server says nothing before STOR or RETR). That turn comes
// right after the reply, so the first wait after any activity is short: with 10 ms, a passive
// upload of 20 small files took 1.3 times lftp's time on vsftpd, with a first wait of 1 ms
// (doubling to 8 ms while nothing moves) about 1.0 times.
CURLcode PerformRequest(CURLM* multi, CURL* curl, const std::function<bool()>& stopped) {
  const CURLMcode added = Curl().multi_add_handle(multi, curl);
  if (added != CURLM_OK) {
    return added == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
  }
  int running = 1;
  CURLMcode mc = CURLM_OK;
  bool wasStopped = false;
  int waitMs = kFirstPollMs;
  while (mc == CURLM_OK && running > 0) {
    // Checked here as well: while connecting, curl may not ask the progress callback.
    wasStopped = stopped();
    if (wasStopped) break;
    mc = Curl().multi_perform(multi, &running);
    if (mc == CURLM_OK && running > 0) {
      int ready = 0;
      mc = Curl().multi_poll(multi, nullptr, 0, waitMs, &ready);
      waitMs = ready > 0 ? kFirstPollMs : std::min(waitMs * 2, kLongestPollMs);
    }
  }
  CURLcode rc = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
  if (wasStopped) rc = CURLE_ABORTED_BY_CALLBACK;
  int left = 0;
  while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == curl) rc = message->data.result;
  }
  Curl().multi_remove_handle(multi, curl);
  return rc;
}

size_t CurlLocalFile::Read(char* buffer, size_t size, size_t count, void* user) {
  auto* self = static_cast<CurlLocalFile*>(user);
  int64_t read = 0;
  uint32_t error = 0;
  if (!ReadFile(self->Handle, buffer, static_cast<int64_t>(size * count), read, error)) {
    self->Error = "Cannot read " + self->Path + ": " + SystemErrorText(error);
    return CURL_READFUNC_ABORT;
  }
  return static_cast<size_t>(read);
}

size_t CurlLocalFile::Write(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<CurlLocalFile*>(user);
  const size_t bytes = size * count;
  int64_t written = 0;
  uint32_t error = 0;
  if (!WriteFile(self->Handle, data, static_cast<int64_t>(bytes), written, error) ||
      written != static_cast<int64_t>(bytes)) {
    self->Error = "Cannot write " + self->Path + ": " + SystemErrorText(error);
    return 0;
  }
  return bytes;
}

size_t CurlListing::Write(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<CurlListing*>(user);
  const size_t bytes = size * count;
  if (self->Text->size() + bytes > kMaxListingBytes) {
    self->Error =
        "The server's listing exceeds " + std::to_string(kMaxListingBytes >> 20) + " MiB.";
    return 0;
  }
  self->Text->append(data, bytes);
  return bytes;
}

void CloseHandles(CURLM*& multi, CURL*& curl) {
  if (multi != nullptr) {
    // The multi handle closes the connection with the time-outs of the handle added last.
    if (curl != nullptr && Curl().multi_add_handle(multi, curl) == CURLM_OK) {
      Curl().multi_remove_handle(multi, curl);
    }
    Curl().multi_cleanup(multi);
  }
  multi = nullptr;
  if (curl != nullptr) Curl().easy_cleanup(curl);
  curl = nullptr;
}

void UnloadCurl() {
  const std::lock_guard<std::mutex> lock(LoadLock);
  if (LoadedCurl == nullptr) return;
  LoadedCurl->global_cleanup();
  UnloadLibrary(LoadedCurl->Library);
  delete LoadedCurl;
  LoadedCurl = nullptr;
}

}  // namespace platform
