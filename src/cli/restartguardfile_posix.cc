/*
 * Linux placement of the guard file under the XDG state folder, and the exclusive lock taken with
 * flock on the file beside it.
 */
#include "cli/restartguardfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// static
std::filesystem::path RestartGuardFile::DefaultPath() {
  std::filesystem::path state_home;
  // Only absolute values count, and XDG_STATE_HOME wins over HOME when both qualify.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/')
    state_home = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home == '/')
    state_home = std::filesystem::path(home) / ".local" / "state";
  if (state_home.empty())
    return {};
  return state_home / "quillor" / "cli-restart-guard";
}

// static
base::PlatformFile RestartGuardFile::TakeLock(const std::filesystem::path& lock_path,
                                              std::string* error) {
  // O_NOFOLLOW refuses a symbolic link as the lock file, and O_CLOEXEC keeps the descriptor out of
  // child processes.
  int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = "cannot open " + lock_path.string() + ": " + std::strerror(errno);
    return base::kInvalidPlatformFile;
  }
  int result;
  do {
    // Blocks until another run releases its lock; a signal that interrupts the wait makes it
    // retry.
    result = ::flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    *error = "cannot lock " + lock_path.string() + ": " + std::strerror(errno);
    ::close(fd);
    return base::kInvalidPlatformFile;
  }
  return fd;
}
