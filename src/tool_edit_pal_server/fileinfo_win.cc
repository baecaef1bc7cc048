/*
 * Windows implementation of the FileInfo calls. Handles are described through
 * GetFileInformationByHandle, whose split size, FILETIME and file index become the shared fields.
 * Paths are opened with every share mode and FILE_FLAG_OPEN_REPARSE_POINT, so a reparse point is
 * opened as itself and a file that another process holds open can still be described or read.
 * Errors come from the thread's last Win32 error. OpenFileForReading maps the two not-found codes
 * to the portable errc.
 */
#include "tool_edit_pal_server/fileinfo.h"

#include <windows.h>

#include <algorithm>

#include "base/errno_win.h"

namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifference = 116444736000000000;

void SetError(std::error_code* error) {
  if (error)
    *error = base::LastErrorCode();
}

// Fails only when the main information call fails. If the later FileStandardInfo query fails,
// is_removed simply rests on the link count.
bool Describe(HANDLE file, FileInfo* info, std::error_code* error) {
  BY_HANDLE_FILE_INFORMATION by_handle;
  if (!::GetFileInformationByHandle(file, &by_handle)) {
    SetError(error);
    return false;
  }
  const DWORD attributes = by_handle.dwFileAttributes;
  // Reparse points (symbolic links, junctions, mount points) count as links: never followed.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    info->type = FileInfo::Type::kOther;
  else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    info->type = FileInfo::Type::kFolder;
  else
    info->type =
        ::GetFileType(file) == FILE_TYPE_DISK ? FileInfo::Type::kRegular : FileInfo::Type::kOther;
  // The size arrives as two 32-bit halves, and the high half is shifted into the upper bits.
  info->size = (static_cast<uint64_t>(by_handle.nFileSizeHigh) << 32) | by_handle.nFileSizeLow;
  // FILETIME counts 100-nanosecond ticks from 1601. Subtracting the epoch difference gives ticks
  // since 1970, which are negative for earlier times.
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(by_handle.ftLastWriteTime.dwHighDateTime) << 32) |
                           by_handle.ftLastWriteTime.dwLowDateTime) -
      kEpochDifference;
  // Rounded towards the past, as the seconds of a time before 1970 are on Linux.
  int64_t seconds = ticks / 10000000;
  // For ticks = -15000000 (1.5 s before 1970), C++ division truncates to seconds -1 with rest
  // -5000000. The adjustment below turns this into seconds -2 with rest 5000000, that is, 0.5 s
  // after second -2.
  int64_t rest = ticks % 10000000;
  if (rest < 0) {
    --seconds;
    rest += 10000000;
  }
  info->modified_seconds = seconds;
  // One tick is 100 ns, so a rest below 10000000 becomes at most 999999900 ns.
  info->modified_nanoseconds = static_cast<uint32_t>(rest * 100);
  info->permissions = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
  // The volume serial number and the 64-bit file index together identify the file, the way device
  // and inode do on POSIX.
  info->identity = {
      by_handle.dwVolumeSerialNumber,
      (static_cast<uint64_t>(by_handle.nFileIndexHigh) << 32) | by_handle.nFileIndexLow};
  FILE_STANDARD_INFO standard;
  // A file whose delete is pending still has its links. The extra FileStandardInfo query catches
  // that case.
  info->is_removed =
      by_handle.nNumberOfLinks == 0 ||
      (::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof(standard)) &&
       standard.DeletePending);
  return true;
}

}  // namespace

bool GetFileInfo(base::PlatformFile file, FileInfo* info, std::error_code* error) {
  return Describe(file, info, error);
}

bool GetFileInfoNotFollowing(const std::filesystem::path& path, FileInfo* info,
                             std::error_code* error) {
  // No access rights: attributes only, which a file held open by others still gives.
  HANDLE file = ::CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetError(error);
    return false;
  }
  // Describe runs while the handle is still open, so its error is the one reported. The handle is
  // closed on success and on failure.
  const bool ok = Describe(file, info, error);
  ::CloseHandle(file);
  return ok;
}

base::PlatformFile OpenFileForReading(const std::filesystem::path& path, std::error_code* error) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself and not its target, so describing this handle
  // reports kOther for a link.
  HANDLE file = ::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The code is read at once, before any later call can replace the thread's last error.
    const DWORD code = ::GetLastError();
    if (error) {
      *error = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
                   ? std::make_error_code(std::errc::no_such_file_or_directory)
                   : std::error_code(static_cast<int>(code), std::system_category());
    }
  }
  return file;
}

int64_t ReadFromFile(base::PlatformFile file, void* buffer, size_t size) {
  DWORD read = 0;
  // ReadFile takes a DWORD count, so a request above 1 GiB is cut to 1 GiB and comes back as a
  // short read.
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!::ReadFile(file, buffer, wanted, &read, nullptr))
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return read;
}

bool TruncateFile(base::PlatformFile file, uint64_t size) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts the file at the file pointer, so the pointer is moved to `size` first. This
  // also leaves the position at `size`.
  return ::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

void HintSequentialRead(base::PlatformFile) {
  // Given when the file was opened (FILE_FLAG_SEQUENTIAL_SCAN).
}
