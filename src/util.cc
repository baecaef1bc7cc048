/*
 * Percent-encodes text for request parameters, keeping the unreserved set and escaping every other
 * byte.
 */
#include "util.h"

#include "base/hexencoding.h"

namespace {

bool IsUnreserved(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  return std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string EscapeUrlComponent(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() * 3);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // The output ends at a zero byte, so "a\0b" gives "a".
    if (c == 0)
      break;
    if (IsUnreserved(c)) {
      escaped += ch;
    } else {
      escaped += '%';
      // A space (0x20) becomes "%20".
      escaped += base::HexEncode(std::string_view(&ch, 1));
    }
  }
  return escaped;
}
