#include "platform/stuckinstance.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/logging.h"
#include "base/scopedfd.h"
#include "platform/instancelock.h"

namespace platform {
namespace {

// The real uid of `pid` from /proc, or -1.
long ProcessUid(ProcessId pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      long uid = -1;
      fields >> uid;
      return uid;
    }
  }
  return -1;
}

std::string ProcessExecutableName(ProcessId pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error)
    return {};
  std::string name = target.filename().string();
  // A replaced binary reads "name (deleted)"; it is still the same program.
  const std::string deleted = " (deleted)";
  if (name.size() > deleted.size() && name.ends_with(deleted))
    name.resize(name.size() - deleted.size());
  return name;
}

// Process descriptors through the system calls themselves: the C library's <sys/pidfd.h> of
// Debian 12 declares its wrappers without C linkage, so they cannot be linked from C++.
int OpenProcessDescriptor(ProcessId pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

bool SendSignal(int pidfd, int signal) {
  return ::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
}

// True once the process behind `pidfd` has ended (the descriptor turns readable), waiting up to
// `timeout`.
bool WaitForEnd(int pidfd, std::chrono::milliseconds timeout) {
  pollfd entry{pidfd, POLLIN, 0};
  int result;
  do {
    result = ::poll(&entry, 1, static_cast<int>(timeout.count()));
  } while (result < 0 && errno == EINTR);
  return result > 0;
}

}  // namespace

std::string CurrentExecutableName() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.filename().string();
}

ProcessId FindStuckInstance(const InstanceLock& lock, const std::string&) {
  return lock.ReadHolderPid();
}

bool TerminateStuckInstance(ProcessId pid, const std::string& executable_name,
                            std::chrono::milliseconds grace) {
  // Larger numbers are no pid of this system.
  if (pid <= 0 || pid > 0x3fffffff || pid == ::getpid() || executable_name.empty())
    return false;
  // From here on the descriptor names this one process, whatever happens to the pid.
  base::ScopedFd process(OpenProcessDescriptor(pid));
  if (process.get() < 0)
    return false;
  if (ProcessUid(pid) != static_cast<long>(::getuid()))
    return false;
  if (ProcessExecutableName(pid) != executable_name) {
    LOG(WARNING) << "instance lock held by another program (pid " << pid << "); left alone";
    return false;
  }
  if (!SendSignal(process.get(), SIGTERM))
    return false;
  if (WaitForEnd(process.get(), grace)) {
    LOG(WARNING) << "terminated a stuck instance (pid " << pid << "); it ended when asked";
    return true;
  }
  if (!SendSignal(process.get(), SIGKILL) && errno != ESRCH)
    return false;
  LOG(WARNING) << "terminated a stuck instance (pid " << pid << "); killed after " << grace.count()
               << " ms";
  return true;
}

}  // namespace platform
