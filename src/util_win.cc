#include "util.h"

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <string>

#include "base/logging.h"
#include "base/utfconvert.h"

namespace {

// A known folder of the user's, whether or not it exists yet, or an empty path.
std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
    folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

// `url` with every double quote escaped, so that it stays one argument on a command line.
std::wstring QuotedArgument(const std::wstring& url) {
  std::wstring quoted = L"\"";
  for (wchar_t c : url)
    quoted += c == L'"' ? std::wstring(L"%22") : std::wstring(1, c);
  // A backslash before the closing quote would escape it.
  while (quoted.size() > 1 && quoted.back() == L'\\')
    quoted.pop_back();
  return quoted + L"\"";
}

int ResultCode(HINSTANCE result) { return static_cast<int>(reinterpret_cast<INT_PTR>(result)); }

}  // namespace

std::filesystem::path GetExeFolder() {
  static std::filesystem::path cache;
  if (!cache.empty())
    return cache;
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0)
      return cache;
    if (size < path.size()) {
      path.resize(size);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t last = path.find_last_of(L'\\');
  if (last != std::wstring::npos)
    cache = path.substr(0, last);
  return cache;
}

std::filesystem::path GetLocalLowFolder() {
  static std::filesystem::path cache;
  if (!cache.empty())
    return cache;
  std::filesystem::path folder = KnownFolder(FOLDERID_LocalAppDataLow);
  if (folder.empty()) {
    LOG(WARNING) << "the shell names no LocalLow folder";
    return cache;
  }
  if (!::PathFileExistsW(folder.c_str()))
    ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  cache = folder;
  return cache;
}

std::filesystem::path GetUserCacheFolder() {
  std::filesystem::path local = KnownFolder(FOLDERID_LocalAppData);
  return local.empty() ? local : local / L"quillor" / L"cache";
}

int OpenUrl(const std::string& url) {
  const std::wstring address = base::UTF8ToPath(url).native();
  HINSTANCE result =
      ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (ResultCode(result) > kOpenUrlSuccessThreshold)
    return ResultCode(result);
  // No handler for the address: the browser that every Windows has.
  result = ::ShellExecuteW(nullptr, L"open", L"iexplore.exe", QuotedArgument(address).c_str(),
                           nullptr, SW_SHOWNORMAL);
  if (ResultCode(result) > kOpenUrlSuccessThreshold)
    return ResultCode(result);
  LOG(WARNING) << "ShellExeHelper url failed " << ResultCode(result);
  return ResultCode(result);
}
