#include "platform/userdataprotection.h"

#include <windows.h>
// After windows.h, which it needs.
#include <dpapi.h>

#include <limits>

#include "base/logging.h"

namespace platform {
namespace {

DATA_BLOB Blob(std::string_view bytes) {
  DATA_BLOB blob;
  blob.cbData = static_cast<DWORD>(bytes.size());
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  return blob;
}

bool Fits(std::string_view bytes) { return bytes.size() <= std::numeric_limits<DWORD>::max(); }

}  // namespace

bool ProtectUserData(std::string_view plain, std::string* sealed) {
  sealed->clear();
  if (!Fits(plain))
    return false;
  DATA_BLOB in = Blob(plain);
  DATA_BLOB out{};
  // Never a prompt: the program asks nobody for a password to seal its settings.
  if (!::CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    LOG(ERROR) << "CryptProtectData failed, error " << ::GetLastError();
    return false;
  }
  sealed->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::LocalFree(out.pbData);
  return true;
}

bool UnprotectUserData(std::string_view sealed, std::string* plain) {
  plain->clear();
  if (sealed.empty() || !Fits(sealed))
    return false;
  DATA_BLOB in = Blob(sealed);
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
    return false;
  }
  plain->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::SecureZeroMemory(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  return true;
}

// The key belongs to the user's Windows profile: there is no key file.
void UseDataProtectionKeyFile(const std::filesystem::path&) {}

std::filesystem::path DefaultDataProtectionKeyFile() { return std::filesystem::path(); }

}  // namespace platform
