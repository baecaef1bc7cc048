#include "base/commandline.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "base/utfconvert.h"

namespace base {

// main's narrow argv holds the arguments in the ANSI code page, which cannot spell every name:
// the process's own UTF-16 command line is split instead, by the system's rules.
std::vector<std::string> ProcessArguments(int, const char* const*) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** split = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!split)
    return arguments;
  for (int i = 0; i < count; ++i) {
    std::wstring_view argument(split[i]);
    // wchar_t is UTF-16 on Windows; an unpaired surrogate comes out as U+FFFD rather than
    // dropping the argument.
    std::u16string_view utf16(reinterpret_cast<const char16_t*>(argument.data()), argument.size());
    std::string utf8;
    if (!UTF16ToUTF8(utf16, &utf8)) {
      std::u16string repaired(utf16);
      for (char16_t& c : repaired) {
        if (c >= 0xD800 && c <= 0xDFFF)
          c = 0xFFFD;
      }
      utf8 = UTF16ToUTF8(repaired);
    }
    arguments.push_back(std::move(utf8));
  }
  ::LocalFree(split);
  return arguments;
}

}  // namespace base
