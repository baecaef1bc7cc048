#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace base {

// Conversions between UTF-8 and UTF-16. Invalid input gives false and an empty result.
bool UTF8ToUTF16(std::string_view utf8, std::u16string* utf16);
bool UTF16ToUTF8(std::u16string_view utf16, std::string* utf8);

std::u16string UTF8ToUTF16(std::string_view utf8);
std::string UTF16ToUTF8(std::u16string_view utf16);

// A path from UTF-8 text, and a path as UTF-8 text. Text inside the program is UTF-8, but the
// narrow-string conversions of std::filesystem::path (constructing from a std::string, string())
// use the ANSI code page on Windows: every path made from or turned into text goes through these.
std::filesystem::path UTF8ToPath(std::string_view utf8);
std::string PathToUTF8(const std::filesystem::path& path);

// Decodes the code point that starts at `text[pos]` (pos < text.size()) and returns its length in
// bytes. A byte that starts no valid sequence (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a value past U+10FFFF) counts as one character of its own, U+FFFD.
size_t DecodeUTF8CodePoint(std::string_view text, size_t pos, char32_t* code_point);

// Whether `text` is well-formed UTF-8 (NUL bytes included).
bool IsValidUTF8(std::string_view text);

}  // namespace base
