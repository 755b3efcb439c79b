/*
 * Turns raw digest bytes into lower-case hex, two characters per byte, high nibble first: 0x0f
 * becomes "0f".
 */
#include "platform/Digest.h"

namespace platform {

std::string DigestHex(const unsigned char* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

}  // namespace platform
