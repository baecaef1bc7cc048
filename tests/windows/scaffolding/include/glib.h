// Temporary (see ../README.md): the GLib UTF-8 functions the toolkit's edit uses.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/utfconvert.h"

using gchar = char;
using gssize = std::ptrdiff_t;
using glong = long;
using gboolean = int;

inline glong g_utf8_strlen(const gchar* p, gssize max) {
  // A negative `max` means the text ends at its NUL.
  std::string_view text(p, max < 0 ? std::strlen(p) : static_cast<size_t>(max));
  glong count = 0;
  // Each decoded code point counts one, however many bytes it takes.
  for (size_t pos = 0; pos < text.size(); ++count) {
    char32_t c;
    pos += base::DecodeUTF8CodePoint(text, pos, &c);
  }
  return count;
}
inline gboolean g_utf8_validate(const gchar* p, gssize max, const gchar** end) {
  // `*end` is only ever cleared, never pointed at the first invalid byte.
  if (end)
    *end = nullptr;
  return base::IsValidUTF8(
      std::string_view(p, max < 0 ? std::strlen(p) : static_cast<size_t>(max)));
}
inline gchar* g_utf8_make_valid(const gchar* p, gssize max) {
  size_t n = max < 0 ? std::strlen(p) : static_cast<size_t>(max);
  auto* copy = static_cast<gchar*>(std::malloc(n + 1));
  size_t out = 0;
  // Keeps only bytes below 0x80 and drops all others, so "t\xc3\xb6k" becomes "tk". The copy comes
  // from malloc and goes back through g_free.
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) < 0x80)
      copy[out++] = p[i];
  copy[out] = 0;
  return copy;
}
inline void g_free(void* p) { std::free(p); }
inline const gchar* g_utf8_next_char(const gchar* p) {
  ++p;
  // Skips continuation bytes (10xxxxxx). A NUL is not one, so the walk stops at the end of the
  // text.
  while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80)
    ++p;
  return p;
}
inline const gchar* g_utf8_find_prev_char(const gchar* start, const gchar* p) {
  while (p > start) {
    --p;
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
      return p;
  }
  // No lead byte was found between `start` and `p`, including when `p` is `start`.
  return nullptr;
}
