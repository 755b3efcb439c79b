#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include "platform/Charset.h"

namespace platform {
namespace {

// Bytes to skip past a unit the converter cannot take.
size_t UnitSize(const std::string& charset) {
  if (charset.starts_with("UTF-32") || charset.starts_with("UCS-4")) return 4;
  if (charset.starts_with("UTF-16") || charset.starts_with("UCS-2")) return 2;
  return 1;
}

}  // namespace

// The "C" and "POSIX" locales (cron's) name plain ASCII. Names on this system are UTF-8 bytes
// all the same, and an ASCII code page would turn every other letter into "?", which the
// archiver reads as a wildcard: such a locale counts as UTF-8.
std::string LocaleCharset() {
  const char* codeset = nl_langinfo(CODESET);
  const std::string name = codeset != nullptr ? codeset : "";
  if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII") {
    return "UTF-8";
  }
  return name;
}

void SetProgramCharset(const std::string&) {}

bool ConvertCharset(const std::string& from, const std::string& to, std::string_view text,
                    std::string& result, std::string_view replacement, size_t* replaced) {
  result.clear();
  if (replaced != nullptr) *replaced = 0;
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const size_t unit = UnitSize(from);
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  std::string out(text.size() * 4 + 16, '\0');
  size_t used = 0;
  while (inLeft > 0) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      // An invalid or unconvertible unit, or a sequence cut off at the end.
      if (replaced != nullptr) ++*replaced;
      out.replace(used, 0, replacement);
      used += replacement.size();
      if (out.size() < used + 16) out.resize(out.size() * 2 + 16);
      const size_t skip = errno == EINVAL ? inLeft : (inLeft < unit ? inLeft : unit);
      in += skip;
      inLeft -= skip;
    }
  }
  iconv_close(cd);
  out.resize(used);
  result = std::move(out);
  return true;
}

}  // namespace platform
