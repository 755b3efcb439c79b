#include "net/uURL.h"

TURL::TURL(const std::string& address) {
  Split(address);
}

std::string URLScheme(const std::string& text) {
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const size_t end = text.find("://");
  if (end == std::string::npos || end < 2 || !isLetter(text[0])) return {};
  for (size_t i = 1; i < end; ++i) {
    const char c = text[i];
    if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return text.substr(0, end);
}

bool IsAddress(const std::string& text) {
  return !URLScheme(text).empty() || MaskURLPasswords(text, "*") != text;
}

bool FindURLUserInfo(const std::string& text, size_t from, size_t& start, size_t& length) {
  const size_t slashes = text.find("//", from);
  if (slashes == std::string::npos) return false;
  start = slashes + 2;
  const size_t slash = text.find('/', start);
  const size_t end = slash == std::string::npos ? text.size() : slash;
  const size_t at = text.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start || at >= end) return false;
  length = at - start;
  return true;
}

namespace {

bool AllDigits(const std::string& text, size_t from, size_t end) {
  for (size_t i = from; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Where the password of an address that the URL rules cannot split lies, the address starting
// at start. A "/" in the user information ("ftp://user:pass/word@host/", or a user name with a
// "/" or a blank from a named value) ends the host part early, and an "@" after it, before any
// next address, still ends the user information: from its first ":" up to the last such "@" is
// masked (at worst a port and a path with ":" and "@" as well). Without such an "@", a mistyped
// address ("ftp://user:password/x") shows its password as the port of its host; a port of
// digits and a bracketed IPv6 host are no password. False when there is none.
bool FindPasswordAsPort(const std::string& text, size_t start, size_t& from, size_t& end) {
  if (start >= text.size() || text[start] == '[') return false;
  const size_t colon = text.find(':', start);
  if (colon == std::string::npos) return false;
  const size_t next = text.find("//", start);
  const size_t at = text.rfind('@', next == std::string::npos ? std::string::npos : next - 1);
  if (at != std::string::npos && at > colon) {
    from = colon + 1;
    end = at;
    return from < end;
  }
  end = text.find_first_of("/ \t\"'", start);
  if (end == std::string::npos) end = text.size();
  if (colon >= end) return false;
  from = colon + 1;
  return from < end && !AllDigits(text, from, end);
}

bool IsSchemeChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Where the authority of an address that begins at start lies when its scheme is followed by
// slashes or backslashes other than "//" ("ftp:/host", "ftp:\\host\"): URL parsers read such a
// text as an address, and a user who types it means one. The authority ends at a "/", "\", a
// blank, a tab or a quote. False when no such address begins at start.
bool FindLooseAuthority(const std::string& text, size_t start, size_t& from, size_t& end) {
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!isLetter(text[start]) || (start > 0 && IsSchemeChar(text[start - 1]))) return false;
  size_t colon = start;
  while (colon < text.size() && IsSchemeChar(text[colon])) ++colon;
  // A single letter is a Windows drive.
  if (colon - start < 2 || colon >= text.size() || text[colon] != ':') return false;
  from = colon + 1;
  while (from < text.size() && (text[from] == '/' || text[from] == '\\')) ++from;
  if (from == colon + 1 || text.compare(colon + 1, 2, "//") == 0) return false;
  end = text.find_first_of("/\\ \t\"'", from);
  if (end == std::string::npos) end = text.size();
  return true;
}

// The passwords of addresses written as FindLooseAuthority reads them, masked.
std::string MaskLooseAddressPasswords(std::string text, const std::string& mask) {
  size_t from = 0;
  size_t end = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!FindLooseAuthority(text, i, from, end)) continue;
    const size_t at = text.rfind('@', end - 1);
    const size_t colon = text.find(':', from);
    if (at != std::string::npos && at >= from && colon < at && colon + 1 < at) {
      text.replace(colon + 1, at - colon - 1, mask);
      end = colon + 1 + mask.size();
    }
    i = end;
  }
  return text;
}

}  // namespace

std::string MaskURLPasswords(const std::string& text, const std::string& mask) {
  std::string result = MaskLooseAddressPasswords(text, mask);
  size_t from = 0;
  size_t slashes = 0;
  while ((slashes = result.find("//", from)) != std::string::npos) {
    size_t start = 0;
    size_t length = 0;
    from = slashes + 2;
    if (FindURLUserInfo(result, slashes, start, length)) {
      const size_t colon = result.find(':', start);
      if (colon != std::string::npos && colon < start + length && colon + 1 < start + length) {
        const size_t passwordLength = start + length - colon - 1;
        result.replace(colon + 1, passwordLength, mask);
        length = length - passwordLength + mask.size();
      }
      from = start + length + 1;
    } else if (size_t password = 0, end = 0; FindPasswordAsPort(result, from, password, end)) {
      // A masked "/" stays, so the masked address splits as the address did.
      const std::string shown = result.find('/', password) < end ? mask + "/" + mask : mask;
      result.replace(password, end - password, shown);
      from = password + shown.size();
    }
  }
  return result;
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
  size_t hostStart = slashes + 2;
  size_t userStart = 0;
  size_t userLength = 0;
  if (FindURLUserInfo(address, slashes, userStart, userLength)) {
    const std::string userPart = address.substr(userStart, userLength);
    const size_t colon = userPart.find(':');
    FUser = userPart.substr(0, colon);
    if (colon != std::string::npos) FPassword = userPart.substr(colon + 1);
    hostStart = userStart + userLength + 1;
  }
  const std::string rest = address.substr(hostStart);
  const size_t slash = rest.find('/');
  FHost = rest.substr(0, slash);
  if (slash != std::string::npos) FPath = rest.substr(slash + 1);
}
