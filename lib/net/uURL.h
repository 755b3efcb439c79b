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
