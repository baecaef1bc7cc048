/*
 * Windows side of the local-system helpers: Steam is announced through the current user's Steam
 * registry key, whose earlier SteamPath the constructor saves and the destructor writes back,
 * while TMP and TEMP are held by ScopedEnvironmentVariable members.
 */
#include "support/localsystem.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "base/utfconvert.h"
#include "support/scopedenvironment.h"

namespace test_support {
namespace {

constexpr wchar_t kSteamKey[] = L"Software\\Valve\\Steam";

}  // namespace

// The SteamPath value as it was before, to be put back.
struct ScopedSteamRoot::Saved {
  bool had_key = false;
  std::optional<DWORD> type;
  std::vector<BYTE> data;
};

ScopedSteamRoot::ScopedSteamRoot(const std::filesystem::path& folder)
    : root_(folder / L"Steam"), saved_(new Saved) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSteamKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    saved_->had_key = true;
    DWORD type = 0, size = 0;
    // The first call asks only for the size in bytes; the second fills the buffer and may report
    // fewer bytes, hence the second resize.
    if (::RegQueryValueExW(key, L"SteamPath", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      saved_->data.resize(size);
      if (::RegQueryValueExW(key, L"SteamPath", nullptr, &type, saved_->data.data(), &size) ==
          ERROR_SUCCESS) {
        // type is set only after a full read, so the destructor writes SteamPath back only when it
        // was actually read.
        saved_->type = type;
        saved_->data.resize(size);
      }
    }
    ::RegCloseKey(key);
  }
  // No key, no Steam.
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSteamKey);
}

// Clears whatever the test wrote, then recreates the key only if it existed before the constructor
// ran.
ScopedSteamRoot::~ScopedSteamRoot() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSteamKey);
  if (!saved_->had_key)
    return;
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSteamKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (saved_->type) {
    ::RegSetValueExW(key, L"SteamPath", 0, *saved_->type, saved_->data.data(),
                     static_cast<DWORD>(saved_->data.size()));
  }
  ::RegCloseKey(key);
}

void ScopedSteamRoot::Install() {
  std::filesystem::create_directories(root_);
  HKEY key = nullptr;
  if (::RegCreateKeyExW(HKEY_CURRENT_USER, kSteamKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
    return;
  }
  // REG_SZ data counts the terminating null: a 10-character root is stored as 22 bytes.
  const std::wstring& value = root_.native();
  ::RegSetValueExW(key, L"SteamPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

// The key goes first, so the system stops seeing Steam even if removing the folder throws.
void ScopedSteamRoot::Uninstall() {
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSteamKey);
  std::filesystem::remove_all(root_);
}

// GetTempPathW takes TMP first, then TEMP.
struct ScopedUserTempFolder::Saved {
  ScopedEnvironmentVariable tmp;
  ScopedEnvironmentVariable temp;
};

// TMP and TEMP both point at the folder, so GetTempPathW returns it whichever variable it reads.
ScopedUserTempFolder::ScopedUserTempFolder(const std::filesystem::path& folder)
    : program_folder_(folder),
      saved_(new Saved{{"TMP", base::PathToUTF8(folder)}, {"TEMP", base::PathToUTF8(folder)}}) {}

ScopedUserTempFolder::~ScopedUserTempFolder() = default;

bool CanMakeLinks() { return false; }

bool FilesHaveModes() { return false; }

bool FileNamesIgnoreCase() { return true; }

}  // namespace test_support
