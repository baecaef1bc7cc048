#include "platform/steamroot.h"

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

namespace platform {
namespace {

// Longest value taken, in bytes (1024 UTF-16 units, the terminator included), and longest text
// after expanding environment variables, in units.
constexpr DWORD kMaxValueBytes = 2048;
constexpr DWORD kMaxExpandedUnits = 1024;

struct KeyCloser {
  void operator()(HKEY key) const { ::RegCloseKey(key); }
};

}  // namespace

bool FindSteamRoot(std::filesystem::path* root) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Valve\\Steam", 0, KEY_READ, &opened) !=
      ERROR_SUCCESS) {
    return false;
  }
  std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser> key(opened);
  *root = std::filesystem::path();

  // Read as stored; an expandable value is expanded below, within its own limit.
  wchar_t value[kMaxValueBytes / sizeof(wchar_t)] = {};
  DWORD type = 0;
  DWORD size = sizeof(value);
  if (::RegGetValueW(key.get(), nullptr, L"SteamPath",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, value,
                     &size) != ERROR_SUCCESS) {
    return true;
  }
  if (type == REG_SZ) {
    *root = std::wstring(value);
    return true;
  }
  wchar_t expanded[kMaxExpandedUnits] = {};
  DWORD units = ::ExpandEnvironmentStringsW(value, expanded, kMaxExpandedUnits);
  if (units > 0 && units <= kMaxExpandedUnits)
    *root = std::wstring(expanded);
  return true;
}

}  // namespace platform
