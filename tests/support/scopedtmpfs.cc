/*
 * Linux tmpfs for tests: the constructor mounts, Fill and MakeReadOnly act on the mounted folder,
 * and the destructor detaches it; error_ keeps the strerror text when mount fails.
 */
#include "support/scopedtmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace test_support {

namespace {
constexpr unsigned long kMountFlags = MS_NOSUID | MS_NODEV | MS_NOEXEC;
}  // namespace

ScopedTmpfs::ScopedTmpfs(const std::filesystem::path& folder, size_t size_bytes) : folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  std::string options = "size=" + std::to_string(size_bytes) + ",mode=0700";
  // For 1 MiB the options read size=1048576,mode=0700; the flags forbid set-uid bits, device files
  // and execution on it.
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", kMountFlags, options.c_str()) == 0)
    mounted_ = true;
  else
    error_ =
        std::string("cannot mount a tmpfs at ") + folder_.string() + ": " + std::strerror(errno);
}

ScopedTmpfs::~ScopedTmpfs() {
  // MNT_DETACH lets the unmount go through even while files in it are still open.
  if (mounted_)
    ::umount2(folder_.c_str(), MNT_DETACH);
}

// The result comes from the last, one-byte phase: true only when its write failed with ENOSPC.
bool ScopedTmpfs::Fill() {
  int fd = ::open((folder_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  std::vector<char> block(4096, '\0');
  bool full = false;
  // Whole pages first, then single bytes for whatever is left of the last one.
  for (size_t size : {block.size(), size_t{1}}) {
    while (true) {
      ssize_t written = ::write(fd, block.data(), size);
      if (written < 0) {
        full = errno == ENOSPC;
        break;
      }
    }
  }
  ::close(fd);
  return full;
}

// The remount keeps the nosuid, nodev and noexec flags; false without a mount.
bool ScopedTmpfs::MakeReadOnly() {
  return mounted_ && ::mount(nullptr, folder_.c_str(), nullptr,
                             MS_REMOUNT | MS_RDONLY | kMountFlags, nullptr) == 0;
}

}  // namespace test_support
