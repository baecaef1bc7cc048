/*
 * Starts Xvfb in a forked child and learns its display number through a pipe passed with
 * -displayfd; the destructor sends SIGTERM and reaps the child.
 */
#include "support/xvfbserver.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

bool XvfbServer::Start(const std::string& screen) {
  int fds[2];
  if (::pipe(fds) != 0)
    return false;
  pid_ = ::fork();
  if (pid_ < 0)
    return false;
  if (pid_ == 0) {
    ::close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    // -noreset: a server that resets when its last client leaves refuses whoever connects next.
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolock", "-noreset", "-nolisten", "tcp",
             "-screen", "0", screen.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  char c;
  // Xvfb writes the number followed by a newline; if exec fails, the child exits, the pipe closes,
  // and the number stays empty.
  while (::read(fds[0], &c, 1) == 1 && c != '\n')
    number.push_back(c);
  ::close(fds[0]);
  // pid_ is kept on this failure, so the destructor still reaps the child.
  if (number.empty())
    return false;
  display_ = ":" + number;
  return true;
}

XvfbServer::~XvfbServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace test_support
