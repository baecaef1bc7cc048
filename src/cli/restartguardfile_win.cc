/*
 * Windows placement of the guard file in the user's local application data, and the exclusive lock
 * taken with LockFileEx on the file beside it.
 */
#include "cli/restartguardfile.h"

// windows.h first: the shell headers need its types.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "base/errno_win.h"
#include "base/utfconvert.h"

// static
std::filesystem::path RestartGuardFile::DefaultPath() {
  wchar_t* folder = nullptr;
  std::filesystem::path path;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
    path = std::filesystem::path(folder) / L"quillor" / L"cli-restart-guard";
  // Freed on both outcomes; the folder string is used only when the call succeeded.
  CoTaskMemFree(folder);
  return path;
}

// static
base::PlatformFile RestartGuardFile::TakeLock(const std::filesystem::path& lock_path,
                                              std::string* error) {
  // OPEN_ALWAYS creates the file when it is missing. Read and write are shared so that another run
  // can open it too and then wait in LockFileEx.
  HANDLE file = CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = "cannot open " + base::PathToUTF8(lock_path) + ": " + base::LastErrorCode().message();
    return base::kInvalidPlatformFile;
  }
  // Waits while another run holds it.
  OVERLAPPED whole_file = {};
  // The zeroed OVERLAPPED starts the range at offset 0, and MAXDWORD in both length halves covers
  // the whole file; without LOCKFILE_FAIL_IMMEDIATELY the call blocks.
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole_file)) {
    *error = "cannot lock " + base::PathToUTF8(lock_path) + ": " + base::LastErrorCode().message();
    CloseHandle(file);
    return base::kInvalidPlatformFile;
  }
  return file;
}
