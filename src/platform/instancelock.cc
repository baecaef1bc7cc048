/*
 * Implements the POSIX instance lock: a lock file in a per-user folder, held by a non-blocking
 * exclusive flock. The descriptor stays open in Held until the InstanceLock is destroyed. The
 * holder writes its pid into the file so that another process can read it with ReadHolderPid.
 * DefaultFolder uses XDG_RUNTIME_DIR only when it is absolute and private to this user.
 */
#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "platform/usertempfolder.h"

namespace platform {
namespace {

bool IsPrivateFolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    return false;
  // lstat does not follow a link. The folder must be a directory owned by this uid with no group
  // or other permission bits: mode 0700 passes, while 0755 fails.
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

struct InstanceLock::Held {
  explicit Held(int fd) : fd(fd) {}
  ~Held() { ::close(fd); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  const int fd;
};

std::filesystem::path InstanceLock::DefaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && IsPrivateFolder(runtime))
    return runtime;
  std::filesystem::path temp_folder;
  // An empty path means no folder, and TryAcquire then returns false.
  return GetUserTempFolder(&temp_folder) ? temp_folder : std::filesystem::path();
}

InstanceLock::InstanceLock(std::filesystem::path folder) : folder_(std::move(folder)) {}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryAcquire() {
  if (held_)
    return true;
  if (folder_.empty())
    return false;
  // O_NOFOLLOW refuses a symbolic link at the lock path. The file is created with mode 0600 on
  // first use and is never removed, so later runs reopen it.
  int fd = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  // LOCK_NB makes a lock held elsewhere fail at once. The lock lasts as long as fd is open, which
  // is until ~Held closes it.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  // Truncating first leaves only this pid in the file. A write failure is only logged, because the
  // lock is already held.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0)
    LOG(WARNING) << "cannot write the instance lock's pid";
  held_ = std::make_unique<Held>(fd);
  return true;
}

ProcessId InstanceLock::ReadHolderPid() const {
  int fd = ::open(lock_path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return 0;
  // Reading one byte less than the buffer keeps a terminating zero for strtol.
  char buffer[32] = {};
  ssize_t n = ::read(fd, buffer, sizeof(buffer) - 1);
  ::close(fd);
  if (n <= 0)
    return 0;
  char* end = nullptr;
  long pid = std::strtol(buffer, &end, 10);
  // end == buffer means no digits were read.
  if (end == buffer || pid <= 0 || pid > 0x3fffffff)
    return 0;
  return pid;
}

}  // namespace platform
