// Splitting an address such as ftp://user:password@host:21/folder/sub into its parts. The split
// is purely textual: nothing is decoded, validated or looked up.
#pragma once

#include <string>

class TURL {
 public:
  explicit TURL(const std::string& address);

  // The text before the first "//" ("ftp:"), or "file://" when the address has none.
  const std::string& Protocol() const { return FProtocol; }
  std::string User() const { return FUser; }
  std::string Password() const { return FPassword; }
  // The host with its port when the address gives one ("host:2121").
  std::string Host() const { return FHost; }
  // Everything after the host's "/", without that "/".
  std::string Path() const { return FPath; }

 private:
  void Split(const std::string& address);

  std::string FProtocol;
  std::string FUser;
  std::string FPassword;
  std::string FHost;
  std::string FPath;
};

// The scheme an address begins with ("ftp" for ftp://host/), as written: a letter, then at least
// one more letter, digit, "+", "-" or ".", then "://". Empty when the text begins with none; a
// single letter is a Windows drive ("C://x" is a path).
std::string URLScheme(const std::string& text);
// Whether a text is an address rather than a path: it begins with a scheme, or it holds user
// information with a password.
bool IsAddress(const std::string& text);

// Where the user information of the address that starts at or after from lies: from behind the
// first "//" to the last "@" before the first "/" that follows it (as URL parsers and curl read
// it, so a password may hold "@"). False when that part has no "@".
bool FindURLUserInfo(const std::string& text, size_t from, size_t& start, size_t& length);
// The text with the password of every address in it (the user information behind its first
// ":") replaced by mask; in an address without "@" whatever follows the host's ":" unless it is
// a port number, as a password typed without the host would stand there. Every shown form of
// an address goes through it.
std::string MaskURLPasswords(const std::string& text, const std::string& mask);
