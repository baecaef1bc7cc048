#pragma once

#include <string>
#include <string_view>

namespace base {

// Conversions between UTF-8 and UTF-16. Invalid input gives false and an empty result.
bool UTF8ToUTF16(std::string_view utf8, std::u16string* utf16);
bool UTF16ToUTF8(std::u16string_view utf16, std::string* utf8);

std::u16string UTF8ToUTF16(std::string_view utf8);
std::string UTF16ToUTF8(std::u16string_view utf16);

}  // namespace base
