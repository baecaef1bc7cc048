/*
 * Translates Windows error codes into errno values by grouping related codes under one POSIX
 * value. Two helpers read the thread's last Windows error, one setting errno and one keeping the
 * raw code.
 */
#include "base/errno_win.h"

#include <windows.h>

#include <cerrno>

namespace base {

int ErrnoFromWindowsError(uint32_t error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    // Sharing, locking and failed replacement steps have no POSIX counterpart and count as denied
    // access.
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    // Every code not listed above becomes EIO.
    default:
      return EIO;
  }
}

// Must run right after the failing call, before another Windows call changes the last error.
void SetErrnoFromLastError() { errno = ErrnoFromWindowsError(::GetLastError()); }

std::error_code LastErrorCode() {
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

}  // namespace base
