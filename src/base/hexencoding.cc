/*
 * Converts bytes to and from two hexadecimal digits per byte, high half first; decoding accepts
 * either case through HexDigitValue and clears its output on any rejected input.
 */
#include "base/hexencoding.h"

namespace base {

std::string HexEncode(std::string_view bytes, HexDigits digits) {
  const char* alphabet = digits == HexDigits::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Unsigned, so a byte above 127 gives indexes 0 to 15 even where char is signed.
    auto byte = static_cast<unsigned char>(c);
    // For byte 167 (0xA7), 167 >> 4 is 10, giving 'A' or 'a', and 167 & 15 is 7.
    hex.push_back(alphabet[byte >> 4]);
    hex.push_back(alphabet[byte & 15]);
  }
  return hex;
}

bool HexDecode(std::string_view hex, std::string* bytes) {
  bytes->clear();
  if (hex.size() % 2 != 0)
    return false;
  bytes->reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigitValue(hex[i]);
    int low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) {
      bytes->clear();
      return false;
    }
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

}  // namespace base
