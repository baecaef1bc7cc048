#include "cli/restartguardfile.h"

// windows.h first: the shell headers need its types.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "base/utfconvert.h"

namespace {

std::string LastErrorText() {
  return std::system_category().message(static_cast<int>(GetLastError()));
}

}  // namespace

struct RestartGuardFile::HeldLock {
  explicit HeldLock(HANDLE file) : file(file) {}
  ~HeldLock() { CloseHandle(file); }  // also lets go of the lock
  const HANDLE file;
};

void RestartGuardFile::HeldLockCloser::operator()(HeldLock* lock) const { delete lock; }

// static
std::filesystem::path RestartGuardFile::DefaultPath() {
  wchar_t* folder = nullptr;
  std::filesystem::path path;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
    path = std::filesystem::path(folder) / L"quillor" / L"cli-restart-guard";
  CoTaskMemFree(folder);
  return path;
}

// static
RestartGuardFile::HeldLockPtr RestartGuardFile::TakeLock(const std::filesystem::path& lock_path,
                                                         std::string* error) {
  HANDLE file = CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot open " + base::PathToUTF8(lock_path) + ": " + LastErrorText();
    return nullptr;
  }
  HeldLockPtr lock(new HeldLock(file));
  // Waits while another run holds it.
  OVERLAPPED whole_file = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole_file)) {
    *error = "cannot lock " + base::PathToUTF8(lock_path) + ": " + LastErrorText();
    return nullptr;
  }
  return lock;
}
