#include "net/uURL.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

struct UrlCase {
  const char* address;
  const char* protocol;
  const char* user;
  const char* password;
  const char* host;
  const char* path;
};

// Only a scheme at the start makes an address of a Copy target or an output folder; a drive
// letter or a folder that merely begins like a scheme is a path.
TEST(URL, SchemesAndAddresses) {
  const struct {
    const char* text;
    const char* scheme;
    bool address;
  } cases[] = {
      {"ftp://host/x", "ftp", true},
      {"FTPS://user:pw@host", "FTPS", true},
      {"sfpt://host/", "sfpt", true},
      {"s3://bucket/x", "s3", true},
      {"svn+ssh://h/", "svn+ssh", true},
      {"https://example.org", "https", true},
      {"C://x/y", "", false},
      {"C:\\x\\", "", false},
      {"ftpdir/", "", false},
      {"ftp:/x", "", false},
      {"3d://x", "", false},
      {"my dir://x", "", false},
      {"/srv/ftp://x", "", false},
      {"", "", false},
      // A password in it, at whatever place: the address of a mistyped Copy or Output.
      {"/srv/st://user:pw@h/", "", true},
      {"C://user:pw@h/", "", true},
      // A scheme followed by one slash or by backslashes: an address all the same.
      {"ftp:/user:pw@h/", "", true},
      {"FTP:\\\\user:pw@h\\x\\", "", true},
      {"ftp:\\x", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(URLScheme(c.text), c.scheme) << c.text;
    EXPECT_EQ(IsAddress(c.text), c.address) << c.text;
  }
}

TEST(URL, SplitsAddresses) {
  const UrlCase cases[] = {
      {"ftp://anna:secret@ftp.example.org/backup/weekly", "ftp:", "anna", "secret",
       "ftp.example.org", "backup/weekly"},
      {"ftp://ftp.example.org", "ftp:", "", "", "ftp.example.org", ""},
      {"ftp://ftp.example.org/", "ftp:", "", "", "ftp.example.org", ""},
      {"ftp://anna@host/dir", "ftp:", "anna", "", "host", "dir"},
      // The user information ends at the last "@" before the host's "/".
      {"ftp://anna:p@ss@host/dir", "ftp:", "anna", "p@ss", "host", "dir"},
      {"ftp://user:p@ss@host/dir@x/", "ftp:", "user", "p@ss", "host", "dir@x/"},
      {"ftp://user:pw@/dir", "ftp:", "user", "pw", "", "dir"},
      {"ftp://host/a@b", "ftp:", "", "", "host", "a@b"},
      {"ftp://user:password", "ftp:", "", "", "user:password", ""},
      {"ftp://anna:a:b:c@host/dir", "ftp:", "anna", "a:b:c", "host", "dir"},
      {"ftp://anna:@host/", "ftp:", "anna", "", "host", ""},
      {"ftp://:pw@host", "ftp:", "", "pw", "host", ""},
      {"ftp://host:2121/a/b/", "ftp:", "", "", "host:2121", "a/b/"},
      {"ftps://u:p@host:990/x", "ftps:", "u", "p", "host:990", "x"},
      {"ftp://host//x", "ftp:", "", "", "host", "/x"},
      {"ftp://", "ftp:", "", "", "", ""},
      {"//host/x", "", "", "", "host", "x"},
      {"ftp://h/a//b", "ftp:", "", "", "h", "a//b"},
      {"/home/anna/store/", "file://", "", "", "", ""},
      {"ftpstore/", "file://", "", "", "", ""},
      {"D:\\backup\\", "file://", "", "", "", ""},
      {"ftp:/host/x", "file://", "", "", "", ""},
      {"", "", "", "", "", ""},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.address);
    const TURL url(c.address);
    EXPECT_EQ(url.Protocol(), c.protocol);
    EXPECT_EQ(url.User(), c.user);
    EXPECT_EQ(url.Password(), c.password);
    EXPECT_EQ(url.Host(), c.host);
    EXPECT_EQ(url.Path(), c.path);
  }
}

TEST(URL, MasksEveryPasswordOfAText) {
  const std::pair<const char*, const char*> cases[] = {
      {"ftp://a:b ftp://c:d@h/", "ftp://a:* ftp://c:*@h/"},
      {"ftp://anna:secret@host/x", "ftp://anna:*@host/x"},
      {"ftp://user:p@ss@host/dir@x/", "ftp://user:*@host/dir@x/"},
      {"Copy ftp://a:b@h/ and ftps://c:d:e@g", "Copy ftp://a:*@h/ and ftps://c:*@g"},
      {"ftp://anna@host/x", "ftp://anna@host/x"},
      {"ftp://anna:@host/x", "ftp://anna:@host/x"},
      // A "/" before the "@" may stand in the user information: what lies between ":" and "@"
      // is masked, also where it is a path.
      {"ftp://host/a:b@c", "ftp://host/a:*@c"},
      {"ftp://us/er:pw@host/", "ftp://us/er:*@host/"},
      {"//:pw@", "//:*@"},
      // Without "@" a password shows as the host's port; real ports stay.
      {"ftp://user:password", "ftp://user:*"},
      {"ftp://user:pass/dir and ftp://u:p@h/", "ftp://user:*/dir and ftp://u:*@h/"},
      {"ftp://host:2121/x ftp://[::1]:21/", "ftp://host:2121/x ftp://[::1]:21/"},
      {"ftp://host:/x", "ftp://host:/x"},
      // A "/" in a password ends the host part early; up to the "@" it is masked all the same.
      {"ftp://u:Se/cr3tB@127.0.0.1:2121/up/", "ftp://u:*/*@127.0.0.1:2121/up/"},
      {"Copy \"ftp://u:12/ab@h/\" x", "Copy \"ftp://u:*/*@h/\" x"},
      {"ftp://u:a/b@c/d@h/", "ftp://u:*/*@h/"},
      // A scheme followed by slashes or backslashes other than "//" begins an address too; a
      // drive letter does not.
      {"-Output=ftp:/u:pw@h/x/", "-Output=ftp:/u:*@h/x/"},
      {"Copy FTP:\\\\u:pw@h\\x\\", "Copy FTP:\\\\u:*@h\\x\\"},
      {"\"ftps:\\/u:a:b@h\" ftp:/c:d@e", "\"ftps:\\/u:*@h\" ftp:/c:*@e"},
      {"ftp:/u@h:21/x ftp:/host/a:b@c", "ftp:/u@h:21/x ftp:/host/a:b@c"},
      {"C:\\u:pw@h\\ x:/u:pw@h", "C:\\u:pw@h\\ x:/u:pw@h"},
      {"no address", "no address"},
      {"", ""},
  };
  for (const auto& [text, masked] : cases) EXPECT_EQ(MaskURLPasswords(text, "*"), masked) << text;
}

}  // namespace
