/*
 * Runs tinyproxy as a child process for tests. Start writes a configuration for a freshly probed
 * loopback port, spawns tinyproxy and polls until the child either exits or accepts a TCP
 * connection; up to three ports are tried. The returned object owns the pid, and its destructor
 * ends and reaps the child through StopProcess. The child's stdout and stderr go to tinyproxy.out
 * in the folder, appended across attempts, while tinyproxy's own log goes to tinyproxy.log, which
 * ReadLog returns.
 */
#include "support/tinyproxyprocess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/testutil.h"

extern char** environ;

namespace test_support {
namespace {

bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

// Ends `pid` and reaps it; SIGKILL when it does not end on SIGTERM within a few seconds.
void StopProcess(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOHANG polls without blocking; a return of pid means the child has ended and is now reaped.
    if (waitpid(pid, nullptr, WNOHANG) == pid)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Starts tinyproxy on `port`; the child's pid, or -1.
pid_t Spawn(const std::filesystem::path& config, const std::filesystem::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  // stderr is duplicated from the redirected stdout, so both streams land in the same file.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::string program = "tinyproxy", foreground = "-d", config_flag = "-c",
              config_path = config.string();
  // -d keeps tinyproxy in the foreground, so the spawned pid is the proxy that StopProcess later
  // signals.
  char* argv[] = {program.data(), foreground.data(), config_flag.data(), config_path.data(),
                  nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "tinyproxy", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

TinyProxyProcess::TinyProxyProcess(pid_t pid, int port, std::filesystem::path log_file)
    : pid_(pid), port_(port), log_file_(std::move(log_file)) {}

// Objects come only from Start with a live pid, so the destructor always has a child to end.
TinyProxyProcess::~TinyProxyProcess() { StopProcess(pid_); }

std::unique_ptr<TinyProxyProcess> TinyProxyProcess::Start(const std::filesystem::path& folder,
                                                          std::string* error) {
  const std::filesystem::path config = folder / "tinyproxy.conf";
  const std::filesystem::path log_file = folder / "tinyproxy.log";
  const std::filesystem::path output = folder / "tinyproxy.out";
  // The port is chosen before tinyproxy binds it; another program may take it in between, so a
  // failed start is tried again on another port.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int port = FreeLoopbackPort();
    // A failed probe uses up one of the three attempts.
    if (port <= 0)
      continue;
    // No ConnectPort line: CONNECT is allowed to every port.
    const std::string text = "Port " + std::to_string(port) +
                             "\n"
                             "Listen 127.0.0.1\n"
                             "Allow 127.0.0.1\n"
                             "Timeout 30\n"
                             "MaxClients 32\n"
                             "DisableViaHeader Yes\n"
                             "LogLevel Info\n"
                             "LogFile \"" +
                             log_file.string() + "\"\n";
    // A write or spawn failure ends Start at once rather than trying another port; `error` is
    // written on every failure path, so it must not be null.
    if (!WriteFile(config, text)) {
      *error = "cannot write " + config.string();
      return nullptr;
    }
    const pid_t pid = Spawn(config, output);
    if (pid < 0) {
      *error = "cannot start tinyproxy";
      return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      // This waitpid has already reaped the exited child, so it needs no StopProcess before the
      // next attempt.
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        exited = true;
        break;
      }
      if (CanConnect(port))
        return std::unique_ptr<TinyProxyProcess>(new TinyProxyProcess(pid, port, log_file));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child still alive at the deadline is stopped before the next port is tried.
    if (!exited)
      StopProcess(pid);
  }
  *error = "tinyproxy did not come up; see " + output.string();
  return nullptr;
}

std::string TinyProxyProcess::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TinyProxyProcess::ReadLog() const {
  std::ifstream in(log_file_, std::ios::binary);
  // Reads the whole file; a log that cannot be opened yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support
