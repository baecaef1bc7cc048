#include "base/utfconvert.h"

#include <glib.h>

namespace base {

bool UTF8ToUTF16(std::string_view utf8, std::u16string* utf16) {
  utf16->clear();
  glong written = 0;
  gunichar2* out =
      g_utf8_to_utf16(utf8.data(), static_cast<glong>(utf8.size()), nullptr, &written, nullptr);
  if (!out)
    return false;
  utf16->assign(reinterpret_cast<const char16_t*>(out), static_cast<size_t>(written));
  g_free(out);
  return true;
}

bool UTF16ToUTF8(std::u16string_view utf16, std::string* utf8) {
  utf8->clear();
  glong written = 0;
  gchar* out = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(utf16.data()),
                               static_cast<glong>(utf16.size()), nullptr, &written, nullptr);
  if (!out)
    return false;
  utf8->assign(out, static_cast<size_t>(written));
  g_free(out);
  return true;
}

std::u16string UTF8ToUTF16(std::string_view utf8) {
  std::u16string out;
  UTF8ToUTF16(utf8, &out);
  return out;
}

std::string UTF16ToUTF8(std::u16string_view utf16) {
  std::string out;
  UTF16ToUTF8(utf16, &out);
  return out;
}

size_t DecodeUTF8CodePoint(std::string_view text, size_t pos, char32_t* code_point) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  *code_point = 0xFFFD;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  }
  const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 0;
  if (length == 0 || pos + length > text.size())
    return 1;
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80)
      return 1;
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return 1;
  *code_point = value;
  return length;
}

bool IsValidUTF8(std::string_view text) {
  char32_t c;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = DecodeUTF8CodePoint(text, pos, &c);
    // A replacement character of length one stands for an invalid byte; a real U+FFFD takes three.
    if (c == 0xFFFD && length == 1)
      return false;
    pos += length;
  }
  return true;
}

}  // namespace base
