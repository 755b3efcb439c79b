// libcurl as the FTP and SFTP transports share it: loaded on the first session that needs it,
// not at program start (most runs never use a server, and loading the library with its TLS and
// SSH dependencies costs more than all the rest of start-up). For the platform's _curl sources
// only; nothing above the platform sees curl.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <string>

#include "platform/File.h"

namespace platform {

// The functions of the loaded library.
struct CurlApi {
  void* Library = nullptr;
  CURLcode (*global_init)(long) = nullptr;
  void (*global_cleanup)() = nullptr;
  curl_version_info_data* (*version_info)(CURLversion) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easy_reset)(CURL*) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;
  CURLM* (*multi_init)() = nullptr;
  CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*) = nullptr;
  CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
  CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
};

// Loads the library and sets it up, once for the process (any thread); false with the reason
// when it is not there.
bool LoadCurl(std::string& reason);
// The loaded library; only after LoadCurl succeeded.
const CurlApi& Curl();
// Whether the loaded library speaks protocol ("sftp"): builds without SSH do not.
bool CurlSupports(const char* protocol);
// Runs the request of curl on multi (which keeps its connection between requests) as
// curl_easy_perform would, with short waits between turns, until it ends or stopped() says so
// (then CURLE_ABORTED_BY_CALLBACK).
CURLcode PerformRequest(CURLM* multi, CURL* curl, const std::function<bool()>& stopped);
// Closes the connection that multi holds and frees both handles (either may be null); both are
// null afterwards.
void CloseHandles(CURLM*& multi, CURL*& curl);
// Releases the library; at shut-down, after the last session.
void UnloadCurl();

// A local file that a request reads its body from (Read) or writes its body to (Write), given to
// curl as the callbacks' data; Error says why the file failed.
struct CurlLocalFile {
  FileHandle Handle = kInvalidHandle;
  std::string Path;
  std::string Error;
  static size_t Read(char* buffer, size_t size, size_t count, void* user);
  static size_t Write(char* data, size_t size, size_t count, void* user);
};

// A listing collected into Text, which no honest listing of one folder outgrows; Error says
// when the server sent more.
struct CurlListing {
  std::string* Text = nullptr;
  std::string Error;
  static size_t Write(char* data, size_t size, size_t count, void* user);
};

// curl's list of texts, freed with the object.
struct SList {
  curl_slist* list = nullptr;
  SList() = default;
  SList(const SList&) = delete;
  SList& operator=(const SList&) = delete;
  ~SList() {
    if (list != nullptr) Curl().slist_free_all(list);
  }
};

}  // namespace platform
