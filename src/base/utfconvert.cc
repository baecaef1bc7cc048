/*
 * Converts between UTF-8 and UTF-16 by hand, with DecodeUTF8CodePoint as the only UTF-8 validator.
 * UTF8ToUTF16 and IsValidUTF8 both take a U+FFFD result of length one as an invalid byte. The
 * converters build a local string and assign it only on success, so a failure leaves the output
 * cleared. The path helpers carry the bytes through std::u8string.
 */
#include "base/utfconvert.h"

namespace base {

// Written out rather than taken from a library: both systems need the same rules, and the
// validation already lives in DecodeUTF8CodePoint.
bool UTF8ToUTF16(std::string_view utf8, std::u16string* utf16) {
  utf16->clear();
  std::u16string out;
  // Each code point yields no more UTF-16 units than it has UTF-8 bytes, so this reservation is
  // enough.
  out.reserve(utf8.size());
  char32_t c;
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t length = DecodeUTF8CodePoint(utf8, pos, &c);
    if (c == 0xFFFD && length == 1)
      return false;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // Past U+FFFF a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D =
      // 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    pos += length;
  }
  *utf16 = std::move(out);
  return true;
}

bool UTF16ToUTF8(std::u16string_view utf16, std::string* utf8) {
  utf8->clear();
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xDC00 && c <= 0xDFFF)
      return false;  // a low surrogate without its high one
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF)
        return false;  // a high surrogate without its low one
      // Joins the pair: 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    // One to four bytes by range; for example U+00E9 gives 0xC3 0xA9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  *utf8 = std::move(out);
  return true;
}

std::filesystem::path UTF8ToPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUTF8(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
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
  // Lead bytes C0, C1 and F5 to FF, and continuation bytes 80 to BF, start no sequence (length 0).
  const size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                                                       : 0;
  // A cut-short sequence counts as one bad byte, so decoding resumes at the next byte.
  if (length == 0 || pos + length > text.size())
    return 1;
  // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80)
      return 1;
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 80 decodes to 0, below 0x800, so it is overlong; F4 90 80 80 decodes to 0x110000, past
  // the last code point.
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
