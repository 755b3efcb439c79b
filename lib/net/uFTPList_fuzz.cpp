// Fuzz target: directory listings are the server's text, untrusted. Every parser must take
// any bytes without crashing or reading out of bounds, and accept only usable names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/uFTPList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const platform::TDateTime now = 45356.5;  // 2024-03-05 12:00
  for (const TFTPListing& listing : {ParseMLSDListing(text), ParseLISTListing(text, now)}) {
    for (const TFTPListItem& item : listing) {
      if (item.FileName.empty() || item.FileName.find('/') != std::string::npos ||
          item.FileName == "." || item.FileName == ".." || item.Size < 0) {
        std::abort();
      }
    }
  }
  return 0;
}
