#include "platform/stuckinstance.h"

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/logging.h"

namespace platform {
namespace {

// The real uid of `pid` from /proc, or -1.
long ProcessUid(pid_t pid) {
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

std::string ProcessExecutableName(pid_t pid) {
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

}  // namespace

std::string CurrentExecutableName() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.filename().string();
}

bool TerminateStuckInstance(pid_t pid, const std::string& executable_name) {
  if (pid <= 0 || pid == ::getpid() || executable_name.empty())
    return false;
  if (ProcessUid(pid) != static_cast<long>(::getuid()))
    return false;
  if (ProcessExecutableName(pid) != executable_name) {
    LOG(WARNING) << "instance lock held by another program (pid " << pid << "); left alone";
    return false;
  }
  if (::kill(pid, SIGKILL) != 0)
    return false;
  LOG(WARNING) << "terminated a stuck instance (pid " << pid << ")";
  return true;
}

}  // namespace platform
