/*
 * Implements the file helpers on POSIX descriptors. Reads and writes loop over read, write and
 * pwrite, retrying after EINTR and going on after short transfers. The read reports its first
 * error through errno only after the descriptor is closed.
 */
#include "base/fileutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace base {

bool ReadFileToString(const std::filesystem::path& path, std::string* contents, size_t max_size) {
  contents->clear();
  // Non-blocking, so that opening a FIFO planted at the path does not hang the caller.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return false;
  int error = 0;
  struct stat st;
  // Each check runs only while no error has been found, and any error skips the read loop
  // entirely.
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else if (static_cast<uintmax_t>(st.st_size) > max_size) {
    error = EFBIG;
  }
  char buffer[16384];
  // For example, with max_size 10 and 8 bytes at fstat but 20 by now, the first read returns 20; 0
  // + 20 > 10 sets EFBIG and the bytes read are cleared.
  while (error == 0) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      error = errno;
    if (n <= 0)
      break;
    // The file may have grown since fstat.
    if (contents->size() + static_cast<size_t>(n) > max_size)
      error = EFBIG;
    else
      contents->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (error != 0) {
    contents->clear();
    errno = error;
    return false;
  }
  return true;
}

bool ClosePlatformFile(PlatformFile fd) { return ::close(fd) == 0; }

bool CreateUniqueFolder(const std::filesystem::path& parent, std::string_view prefix,
                        std::filesystem::path* created) {
  std::string pattern = (parent / prefix).string() + "XXXXXX";
  // mkdtemp replaces the six X's in place and makes the folder with mode 0700; on failure it sets
  // errno.
  if (!::mkdtemp(pattern.data()))
    return false;
  *created = pattern;
  return true;
}

namespace internal {

bool IsLink(const std::filesystem::directory_entry& entry) {
  std::error_code ec;
  return entry.is_symlink(ec);
}

}  // namespace internal

bool WriteAll(PlatformFile fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool WriteAllAt(PlatformFile fd, std::string_view data, uint64_t offset) {
  while (!data.empty()) {
    // pwrite leaves the file position alone, so offset is advanced by each written count instead.
    ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace base
