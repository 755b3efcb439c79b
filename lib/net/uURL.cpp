#include "net/uURL.h"

TURL::TURL(const std::string& address) {
  Split(address);
}

void TURL::Split(const std::string& address) {
  FProtocol.clear();
  FUser.clear();
  FPassword.clear();
  FHost.clear();
  FPath.clear();
  if (address.empty()) return;
  const size_t slashes = address.find("//");
  if (slashes == std::string::npos) {
    FProtocol = "file://";
    return;
  }
  FProtocol = address.substr(0, slashes);
  std::string rest = address.substr(slashes + 2);
  // The first "@" ends the user part, so a password holding "@" spills into the host.
  const size_t at = rest.find('@');
  if (at != std::string::npos) {
    const std::string userPart = rest.substr(0, at);
    const size_t colon = userPart.find(':');
    FUser = userPart.substr(0, colon);
    if (colon != std::string::npos) FPassword = userPart.substr(colon + 1);
    rest.erase(0, at + 1);
  }
  const size_t slash = rest.find('/');
  FHost = rest.substr(0, slash);
  if (slash != std::string::npos) FPath = rest.substr(slash + 1);
}
