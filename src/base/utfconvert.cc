#include "base/utfconvert.h"

#include <glib.h>

namespace base {

bool UTF8ToUTF16(std::string_view utf8, std::u16string* utf16) {
  utf16->clear();
  glong written = 0;
  gunichar2* out = g_utf8_to_utf16(utf8.data(), static_cast<glong>(utf8.size()), nullptr,
                                   &written, nullptr);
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

}  // namespace base
