#pragma once

#include <string>
#include <string_view>

namespace base {

enum class HexDigits { kUpper, kLower };

// Two hexadecimal digits for each byte of `bytes`, high half first.
std::string HexEncode(std::string_view bytes, HexDigits digits = HexDigits::kUpper);

// The bytes of an even number of hexadecimal digits of either case. False (and `bytes` empty) for
// an odd count or any other character.
bool HexDecode(std::string_view hex, std::string* bytes);

// The value of one hexadecimal digit of either case, or -1.
int HexDigitValue(char c);

}  // namespace base
