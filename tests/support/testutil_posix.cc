/*
 * Implements the POSIX helpers with libc and process calls: environment edits, signal disposition,
 * a port probe, and two ways to run programs, posix_spawnp with wait4 and popen for shell
 * commands.
 */
#include "support/testutil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace test_support {

void ClearProxyEnvironment() {
  // POSIX variable names are case-sensitive, so both spellings are removed.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
}

void IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  int port = -1;
  // Binding to port 0 makes the kernel pick a free port; the socket is closed right after, so the
  // port is only known to be free as of that moment.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

bool SpawnAndWait(std::vector<std::string> args, const std::filesystem::path& folder, int out_fd,
                  rusage* usage) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
  // args is taken by value so that its strings can lend the writable char* that argv needs; argv
  // ends with a null pointer.
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return false;
  int wait_status = 0;
  rusage ignored;
  ::wait4(pid, &wait_status, 0, usage ? usage : &ignored);
  // A child ended by a signal counts as failure, as does any non-zero exit code.
  return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
}

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    if (status)
      *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    output.append(buffer, n);
  // pclose gives the wait status, not the exit code; read it with the wait macros.
  int result = ::pclose(pipe);
  if (status)
    *status = result;
  return output;
}

}  // namespace test_support
