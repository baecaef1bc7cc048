#include "base/fileutil.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "base/errno_win.h"
#include "base/utfconvert.h"

namespace base {

bool ReadFileToString(const std::filesystem::path& path, std::string* contents, size_t max_size) {
  contents->clear();
  // Shared for writing and deleting, so that a reader never stands in the way of the writers'
  // atomic replacement; FILE_FLAG_BACKUP_SEMANTICS lets a folder open, to be refused below.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetErrnoFromLastError();
    return false;
  }
  int error = 0;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    error = EINVAL;  // a pipe or device: never waited on
  } else if (!::GetFileInformationByHandle(file, &info)) {
    error = ErrnoFromWindowsError(::GetLastError());
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    error = EINVAL;
  } else if (((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) > max_size) {
    error = EFBIG;
  }
  char buffer[16384];
  while (error == 0) {
    DWORD n = 0;
    if (!::ReadFile(file, buffer, sizeof(buffer), &n, nullptr)) {
      error = ErrnoFromWindowsError(::GetLastError());
      break;
    }
    if (n == 0)
      break;
    // The file may have grown since it was measured.
    if (contents->size() + n > max_size)
      error = EFBIG;
    else
      contents->append(buffer, n);
  }
  ::CloseHandle(file);
  if (error != 0) {
    contents->clear();
    errno = error;
    return false;
  }
  return true;
}

bool CreateUniqueFolder(const std::filesystem::path& parent, std::string_view prefix,
                        std::filesystem::path* created) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 6; ++i)
      name += kLetters[device() % (sizeof(kLetters) - 1)];
    std::filesystem::path candidate = parent / UTF8ToPath(name);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      *created = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      SetErrnoFromLastError();
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

namespace internal {

bool IsLink(const std::filesystem::directory_entry& entry) {
  // The C++ library here sees no links: ask for the reparse point's tag. Only name surrogates
  // (symbolic links, junctions) point elsewhere; other reparse points, such as files a cloud
  // drive keeps, are ordinary entries.
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW(entry.path().c_str(), &data);
  if (find == INVALID_HANDLE_VALUE)
    return false;
  ::FindClose(find);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IsReparseTagNameSurrogate(data.dwReserved0);
}

}  // namespace internal

bool ClosePlatformFile(PlatformFile file) {
  if (::CloseHandle(file))
    return true;
  SetErrnoFromLastError();
  return false;
}

namespace {

// One WriteFile takes at most a DWORD's worth of bytes.
DWORD ChunkSize(std::string_view data) {
  return static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
}

}  // namespace

bool WriteAll(PlatformFile file, std::string_view data) {
  while (!data.empty()) {
    DWORD n = 0;
    if (!::WriteFile(file, data.data(), ChunkSize(data), &n, nullptr)) {
      SetErrnoFromLastError();
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data.remove_prefix(n);
  }
  return true;
}

bool WriteAllAt(PlatformFile file, std::string_view data, uint64_t offset) {
  // A write at an offset moves the file pointer of a handle opened for synchronous use: put it
  // back afterwards, as pwrite leaves it.
  LARGE_INTEGER zero{}, position{};
  if (!::SetFilePointerEx(file, zero, &position, FILE_CURRENT)) {
    SetErrnoFromLastError();
    return false;
  }
  bool ok = true;
  while (ok && !data.empty()) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!::WriteFile(file, data.data(), ChunkSize(data), &n, &at)) {
      SetErrnoFromLastError();
      ok = false;
    } else if (n == 0) {
      errno = EIO;
      ok = false;
    } else {
      data.remove_prefix(n);
      offset += n;
    }
  }
  const int saved = errno;
  if (!::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ok) {
    SetErrnoFromLastError();
    return false;
  }
  errno = saved;
  return ok;
}

}  // namespace base
