#include "support/scopedenvironment.h"

#include <stdlib.h>

#include "base/utfconvert.h"

namespace test_support {
namespace {

std::wstring Wide(const std::string& utf8) {
  std::u16string utf16 = base::UTF8ToUTF16(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}

// _wputenv_s changes the C library's copy of the environment and the process's own
// (SetEnvironmentVariableW), so that getenv and GetEnvironmentVariableW readers both see it. An
// empty value removes the variable: Windows has no empty variables.
void SetOrRemove(const std::string& name, const std::optional<std::string>& value) {
  _wputenv_s(Wide(name).c_str(), value ? Wide(*value).c_str() : L"");
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name,
                                                     std::optional<std::string> value)
    : name_(std::move(name)) {
  if (const wchar_t* old = _wgetenv(Wide(name_).c_str())) {
    std::wstring_view wide(old);
    old_value_ = base::UTF16ToUTF8(
        std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
  }
  SetOrRemove(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { SetOrRemove(name_, old_value_); }

}  // namespace test_support
