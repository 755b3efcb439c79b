/*
 * Checks, case by case, that logged script lines keep no password and that an unknown command word
 * is cut before its first non-letter.
 */
#include "uMasking.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(ScriptLineTest, PasswordsAreMaskedInLoggedLines) {
  const std::string mask = kPasswordMask;
  // Each pair is a script line and the text expected in the log; lines without a password,
  // including a URL without one, come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"Password s3cret", std::string("Password ") + kPasswordMask},
      {"password  two words", std::string("password ") + kPasswordMask},
      {"Password", "Password"},
      {"Password ", "Password "},
      // Whatever separates the word from its argument, or stands before the word.
      {"Password\ts3cret", "Password\t" + mask},
      {"Password=s3cret", "Password=" + mask},
      {" Password s3cret", " Password " + mask},
      {"\tPASSWORD=x y", "\tPASSWORD=" + mask},
      {"Passwords3cret", "Password" + mask},
      {"Copy\tftp://u:s3cret@h/x", "Copy\tftp://u:" + mask + "@h/x"},
      {"Copy=ftp://u:s3cret@h/x", "Copy=ftp://u:" + mask + "@h/x"},
      {" Copy  ftp://u:s3cret@h/x", " Copy  ftp://u:" + mask + "@h/x"},
      {"Copy ftp://u:p@ss@h/d@x/", "Copy ftp://u:" + mask + "@h/d@x/"},
      {"Copy ftp://user:pw@host/path",
       std::string("Copy ftp://user:") + kPasswordMask + "@host/path"},
      {"COPY FTP://user:p:w@host:21/x",
       std::string("COPY FTP://user:") + kPasswordMask + "@host:21/x"},
      {"Copy ftp://user@host/path", "Copy ftp://user@host/path"},
      {"Copy /store/", "Copy /store/"},
      {"Include /data/*", "Include /data/*"},
  };
  for (const auto& [line, logged] : cases) EXPECT_EQ(MaskedScriptLine(line), logged) << line;
}

TEST(ScriptLineTest, UnknownWordsShowNoArgument) {
  // The UTF-8 code page keeps the appended ellipsis as the same bytes as more, so the expected
  // texts compare byte for byte.
  const testsupport::ScopedCodePage utf8("UTF-8");
  const std::string more = "\xE2\x80\xA6";
  // A word that starts with a non-letter, such as "=X" or one beginning with a byte above ASCII,
  // has zero letters and shows as the ellipsis alone.
  const std::pair<std::string, std::string> cases[] = {
      {"PAK", "PAK"},
      {"", ""},
      {"PASSWORD=X", "PASSWORD" + more},
      {"COPY=FTP://U:PW@H", "COPY" + more},
      {"PASSWORDSECRET", "PASSWORD" + more},
      {"PACK2", "PACK" + more},
      {"=X", more},
      {"\xC3\x84PFEL", more},
  };
  for (const auto& [word, shown] : cases) EXPECT_EQ(ShownCommandWord(word), shown) << word;
}
