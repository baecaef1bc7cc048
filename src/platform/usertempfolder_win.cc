#include "platform/usertempfolder.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "base/logging.h"
#include "base/utfconvert.h"

namespace platform {

std::filesystem::path UserTempFolderPath() {
  // The size asked for includes the terminator; the path returned ends in a backslash.
  DWORD size = ::GetTempPathW(0, nullptr);
  if (size == 0)
    return std::filesystem::path();
  std::wstring path(size, L'\0');
  DWORD length = ::GetTempPathW(size, path.data());
  if (length == 0 || length >= size)
    return std::filesystem::path();
  path.resize(length);
  // Without the trailing separator, which a root ("C:\") keeps.
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
    path.pop_back();
  return path;
}

bool GetUserTempFolder(std::filesystem::path* folder) {
  std::filesystem::path path = UserTempFolderPath();
  if (path.empty()) {
    LOG(WARNING) << "the system names no temporary folder";
    return false;
  }
  // The folder is the user's own (under the profile): it is used as the system names it, and
  // made when missing.
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (!std::filesystem::is_directory(path, error)) {
    LOG(WARNING) << "the temporary folder " << base::PathToUTF8(path) << " is not a folder";
    return false;
  }
  *folder = path;
  return true;
}

}  // namespace platform
