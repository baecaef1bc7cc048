#include "cli/terminalprompt.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/fileutil.h"
#include "base/scopedfd.h"
#include "base/stringutil.h"

namespace {

constexpr char kTerminal[] = "/dev/tty";
// Longer lines are cut; a token is at most 200 characters.
constexpr size_t kMaxLine = 4096;

// The terminal's settings while the echo is off, for the signal handler.
int g_secret_fd = -1;
termios g_saved_settings;

void RestoreEchoAndReraise(int signal_number) {
  if (g_secret_fd >= 0)
    ::tcsetattr(g_secret_fd, TCSAFLUSH, &g_saved_settings);
  std::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Reads up to a line feed; false at once on end of input or an error.
bool ReadLine(int fd, std::string* line) {
  line->clear();
  char c;
  for (;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return !line->empty();
    if (c == '\n')
      break;
    if (line->size() < kMaxLine)
      line->push_back(c);
  }
  if (!line->empty() && line->back() == '\r')
    line->pop_back();
  return true;
}

// The controlling terminal, opened for the question and its answer.
base::ScopedFd OpenTerminal() {
  return base::ScopedFd(::open(kTerminal, O_RDWR | O_NOCTTY | O_CLOEXEC));
}

}  // namespace

// static
bool TerminalPrompt::IsAvailable() { return OpenTerminal().is_valid(); }

// static
bool TerminalPrompt::ReadSecret(const std::string& prompt, std::string* secret) {
  base::ScopedFd terminal = OpenTerminal();
  if (terminal.get() < 0)
    return false;
  termios settings;
  if (::tcgetattr(terminal.get(), &settings) != 0)
    return false;
  g_saved_settings = settings;
  g_secret_fd = terminal.get();
  struct sigaction restore = {};
  restore.sa_handler = &RestoreEchoAndReraise;
  struct sigaction old_int, old_term, old_hup;
  ::sigaction(SIGINT, &restore, &old_int);
  ::sigaction(SIGTERM, &restore, &old_term);
  ::sigaction(SIGHUP, &restore, &old_hup);
  termios quiet = settings;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ECHONL;
  // The echo goes off before the prompt shows: nothing typed after it is ever echoed.
  bool ok = ::tcsetattr(terminal.get(), TCSAFLUSH, &quiet) == 0 &&
            base::WriteAll(terminal.get(), prompt) && ReadLine(terminal.get(), secret);
  ::tcsetattr(terminal.get(), TCSANOW, &settings);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGTERM, &old_term, nullptr);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  g_secret_fd = -1;
  return ok;
}

// static
bool TerminalPrompt::Confirm(const std::string& question) {
  base::ScopedFd terminal = OpenTerminal();
  if (terminal.get() < 0)
    return false;
  base::WriteAll(terminal.get(), question + " [y/N] ");
  std::string answer;
  if (!ReadLine(terminal.get(), &answer))
    return false;
  answer = base::ToLowerASCII(answer);
  return answer == "y" || answer == "yes";
}
