#include "cli/restartguardfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

struct RestartGuardFile::HeldLock {
  explicit HeldLock(int fd) : fd(fd) {}
  ~HeldLock() { ::close(fd); }  // also lets go of the lock
  const int fd;
};

void RestartGuardFile::HeldLockCloser::operator()(HeldLock* lock) const { delete lock; }

// static
std::filesystem::path RestartGuardFile::DefaultPath() {
  std::filesystem::path state_home;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
    state_home = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home == '/')
    state_home = std::filesystem::path(home) / ".local" / "state";
  if (state_home.empty())
    return {};
  return state_home / "quillor" / "cli-restart-guard";
}

// static
RestartGuardFile::HeldLockPtr RestartGuardFile::TakeLock(const std::filesystem::path& lock_path,
                                                         std::string* error) {
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = "cannot open " + lock_path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  HeldLockPtr lock(new HeldLock(fd));
  int result;
  do {
    result = ::flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    *error = "cannot lock " + lock_path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return lock;
}
