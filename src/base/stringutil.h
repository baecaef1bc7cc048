#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace base {

// ASCII letters only: names Windows compares without regard to case ("Players", "steamapps",
// switch names, INI keys). Other bytes compare as they are.
inline char ToLowerASCII(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ToLowerASCII(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = ToLowerASCII(c);
  return lower;
}

inline bool EqualsCaseInsensitiveASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerASCII(a[i]) != ToLowerASCII(b[i]))
      return false;
  }
  return true;
}

// Bytes (a path that need not be UTF-8) for a log line or a terminal: printable ASCII as it is,
// every other byte and the backslash as \xNN, so that the text reads back unambiguously.
inline std::string EscapeBytes(std::string_view bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
      text += escaped;
    }
  }
  return text;
}

// `text` without the ASCII white space (blank, tab, line ends, form feed) at either end.
inline std::string_view TrimWhitespaceASCII(std::string_view text) {
  constexpr std::string_view kWhitespace = " \t\r\n\v\f";
  const size_t begin = text.find_first_not_of(kWhitespace);
  if (begin == std::string_view::npos)
    return {};
  return text.substr(begin, text.find_last_not_of(kWhitespace) - begin + 1);
}

}  // namespace base
