// Fuzz target: FTP addresses come from scripts and are shown in the log. For any text, the
// password TURL finds is the span every shown form masks, and no shown form of an address
// (the masked text, the host the client names, the client's refusal of an unusable address)
// holds the password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "net/uFTPClient.h"
#include "net/uURL.h"
#include "text/uStrings.h"

namespace {

constexpr const char* kMask = "*****";
// Stands for the password where the check must recognise it: letters only, so it changes
// nothing of how the address splits.
constexpr const char* kMarker = "Qx7vSecretKz";

bool Shows(const std::string& text, const std::string& secret) {
  return LowerCase(text).find(LowerCase(secret)) != std::string::npos;
}

// Where TURL's password lies in the address: behind the first ":" of the user information that
// starts behind the first "//".
size_t PasswordStart(const std::string& address, const TURL& url) {
  return address.find("//") + 2 + url.User().size() + 1;
}

// The client's messages for an address it cannot use; only hosts that need no connection to
// be refused are tried, as a fuzzer must not reach the network.
std::string RefusalOf(const TURL& url) {
  std::string name;
  uint16_t port = 0;
  if (SplitFTPHost(url.Host(), name, port)) return {};
  TFTPClient client;
  client.Configure(url);
  try {
    client.Connect(1000);
  } catch (const EFTPError& e) {
    return e.what();
  }
  std::abort();  // an unusable host was not refused
}

void CheckShownForms(const std::string& text) {
  // What comes before the first "//" may hold an address written with one slash or with
  // backslashes ("ftp:/user:password@host/"), masked on its own: the checks go on from the
  // text as that masking leaves it.
  const size_t slashes = text.find("//");
  const std::string address =
      slashes == std::string::npos
          ? text
          : MaskURLPasswords(text.substr(0, slashes), kMask) + text.substr(slashes);
  const TURL url(address);
  const std::string masked = MaskURLPasswords(address, kMask);
  if (MaskURLPasswords(masked, kMask) != masked) std::abort();  // masking is complete at once
  const TURL shown(masked);
  if (shown.Protocol() != url.Protocol() || shown.User() != url.User()) std::abort();
  if (url.Password().empty()) {
    // Without user information the host may hold a password typed without its host, where
    // the port stands: the host is shown as masked on its own.
    if (!shown.Password().empty()) std::abort();
    size_t start = 0;
    size_t length = 0;
    const bool userInfo = FindURLUserInfo(address, 0, start, length);
    std::string host = userInfo ? url.Host() : MaskURLPasswords("//" + url.Host(), kMask).substr(2);
    // A password with a "/" ends the host part early; an "@" further on, before any next
    // address, ends the user information all the same, so what follows the host's colon is
    // masked.
    const size_t colon = url.Host().find(':');
    const size_t hostStart = address.find("//") + 2;
    const size_t next = address.find("//", hostStart);
    const size_t at = address.rfind('@', next == std::string::npos ? std::string::npos : next - 1);
    if (!userInfo && colon != std::string::npos && url.Host()[0] != '[' &&
        at != std::string::npos && at >= hostStart + url.Host().size()) {
      host = url.Host().substr(0, colon + 1) + kMask;
    }
    if (shown.Host() != host) std::abort();
    return;
  }
  if (shown.Host() != url.Host()) std::abort();
  // The split and the masking agree on where the password lies.
  const size_t start = PasswordStart(address, url);
  if (address.compare(start, url.Password().size(), url.Password()) != 0) std::abort();
  if (masked.compare(0, start, address, 0, start) != 0) std::abort();
  if (shown.Password() != kMask) std::abort();
}

// The password of the address that starts at the "//" at from, replaced by the marker in the
// whole text, shows in no form of the text or of its first address. An address without user
// information whose host has a port that is no number ("ftp://user:password/x") is taken as
// such a password too.
void CheckPasswordNeverShown(const std::string& text, size_t from) {
  const std::string address = text.substr(from);
  const TURL url(address);
  if (Shows(text, kMarker)) return;
  std::string marked = text;
  if (!url.Password().empty()) {
    marked.replace(from + PasswordStart(address, url), url.Password().size(), kMarker);
    if (TURL(marked.substr(from)).Password() != kMarker) std::abort();
  } else {
    const std::string& host = url.Host();
    const size_t colon = host.find(':');
    // A blank or a quote ends the address in a text: what follows it is no longer the host's.
    if (colon == std::string::npos || colon + 1 == host.size() || host[0] == '[' ||
        host.find_first_of(" \t\"'") != std::string::npos ||
        host.find_first_not_of("0123456789", colon + 1) == std::string::npos ||
        address.find('@') < address.find('/', 2)) {
      return;
    }
    marked.replace(from + 2 + colon + 1, host.size() - colon - 1, kMarker);
  }
  if (Shows(MaskURLPasswords(marked, kMask), kMarker)) std::abort();
  // The client names a usable host in its log lines, and refuses any other without naming it.
  const TURL first(marked);
  std::string name;
  uint16_t port = 0;
  if (SplitFTPHost(first.Host(), name, port) && Shows(first.Host(), kMarker)) std::abort();
  if (Shows(RefusalOf(first), kMarker)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  (void)argc;
  fuzzsupport::StartUp((*argv)[0]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckShownForms(text);
  // Every address of a text, not only the first.
  int addresses = 0;
  for (size_t from = text.find("//"); from != std::string::npos && addresses < 8;
       from = text.find("//", from + 2), ++addresses) {
    CheckPasswordNeverShown(text, from);
  }
  return 0;
}
