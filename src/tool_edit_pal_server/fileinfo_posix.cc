/*
 * Fills FileInfo from stat results and wraps the POSIX calls that the save packing makes on files.
 * Both describe calls share Describe, so a file seen through an open descriptor and one seen by
 * path yield the same fields. lstat describes a symbolic link itself instead of its target. Every
 * failure leaves errno's code in the optional error.
 */
#include "tool_edit_pal_server/fileinfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

void Describe(const struct stat& st, FileInfo* info) {
  // Anything but a regular file or a folder is kOther, including a symbolic link that lstat
  // reports.
  info->type = S_ISREG(st.st_mode)   ? FileInfo::Type::kRegular
               : S_ISDIR(st.st_mode) ? FileInfo::Type::kFolder
                                     : FileInfo::Type::kOther;
  info->size = static_cast<uint64_t>(st.st_size);
  info->modified_seconds = st.st_mtim.tv_sec;
  info->modified_nanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  // Only the nine read, write and execute bits are kept. The file type and the set-id and sticky
  // bits are dropped.
  info->permissions = st.st_mode & 0777;
  info->identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  // A link count of zero means that every name of the file was unlinked while the descriptor
  // stayed open.
  info->is_removed = st.st_nlink == 0;
}

void SetError(std::error_code* error) {
  if (error)
    *error = std::error_code(errno, std::system_category());
}

}  // namespace

bool GetFileInfo(base::PlatformFile file, FileInfo* info, std::error_code* error) {
  struct stat st;
  if (::fstat(file, &st) != 0) {
    SetError(error);
    return false;
  }
  Describe(st, info);
  return true;
}

bool GetFileInfoNotFollowing(const std::filesystem::path& path, FileInfo* info,
                             std::error_code* error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    SetError(error);
    return false;
  }
  Describe(st, info);
  return true;
}

base::PlatformFile OpenFileForReading(const std::filesystem::path& path, std::error_code* error) {
  // O_NONBLOCK keeps open from waiting for the writer of a FIFO. O_NOFOLLOW makes the open fail
  // when the last path component is a symbolic link, instead of opening its target.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    SetError(error);
  return fd;
}

int64_t ReadFromFile(base::PlatformFile file, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(file, buffer, size);
    // Only EINTR is retried. A short read, end of file or any other error goes straight back to
    // the caller.
    if (n >= 0 || errno != EINTR)
      return n;
  }
}

bool TruncateFile(base::PlatformFile file, uint64_t size) {
  // ftruncate leaves the file position where it was, so lseek moves it to the new end as the
  // header promises.
  return ::ftruncate(file, static_cast<off_t>(size)) == 0 &&
         ::lseek(file, static_cast<off_t>(size), SEEK_SET) >= 0;
}

void HintSequentialRead(base::PlatformFile file) {
  ::posix_fadvise(file, 0, 0, POSIX_FADV_SEQUENTIAL);
}
