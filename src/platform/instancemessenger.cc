/*
 * Connects instances through a Unix-domain socket. Listen binds a non-blocking stream socket and
 * registers it with the GLib default context. Each OnReadable call accepts one connection, checks
 * that the peer runs as the same user, reads one 4-byte number, runs the handler and answers with
 * the single byte 1. Send connects, writes the number and waits for that byte, and SendWithin
 * repeats Send until its deadline. Listener owns the descriptor, the GLib watch and the socket
 * file, and its destructor removes all three.
 */
#include "platform/instancemessenger.h"

#include <glib-unix.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/logging.h"

namespace platform {
namespace {

bool MakeAddress(const std::filesystem::path& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  const std::string& text = path.native();
  // sun_path must hold the path plus its terminating zero. A path that does not fit is refused
  // rather than cut short.
  if (text.empty() || text.size() >= sizeof(address->sun_path))
    return false;
  std::memcpy(address->sun_path, text.c_str(), text.size() + 1);
  return true;
}

bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd entry{fd, events, 0};
  int result;
  do {
    result = ::poll(&entry, 1, static_cast<int>(timeout.count()));
  } while (result < 0 && errno == EINTR);
  // A timeout gives 0 and an error gives -1, so both yield false. A result counts only when a
  // requested event is set.
  return result > 0 && (entry.revents & events);
}

}  // namespace

struct InstanceMessenger::Listener {
  Listener(int fd, std::filesystem::path socket_path, Handler handler)
      : fd(fd), socket_path(std::move(socket_path)), handler(std::move(handler)) {}
  ~Listener() {
    // The watch is removed before the descriptor is closed, so GLib never calls OnReadable with a
    // destroyed Listener.
    if (watch_id)
      g_source_remove(watch_id);
    ::close(fd);
    ::unlink(socket_path.c_str());
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  static int OnReadable(int fd, unsigned condition, void* data);

  const int fd;
  const std::filesystem::path socket_path;
  const Handler handler;
  unsigned watch_id = 0;
};

InstanceMessenger::InstanceMessenger() = default;

InstanceMessenger::~InstanceMessenger() = default;

bool InstanceMessenger::Listen(const std::filesystem::path& socket_path, Handler handler) {
  sockaddr_un address;
  if (!MakeAddress(socket_path, &address))
    return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return false;
  ::unlink(socket_path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 4) != 0) {
    LOG(WARNING) << "cannot listen for other instances: " << std::strerror(errno);
    ::close(fd);
    return false;
  }
  listener_ = std::make_unique<Listener>(fd, socket_path, std::move(handler));
  // listener_.get() stays valid for the watch, because ~Listener removes the watch before the
  // object goes away.
  listener_->watch_id = g_unix_fd_add(
      fd, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&Listener::OnReadable), listener_.get());
  return true;
}

int InstanceMessenger::Listener::OnReadable(int fd, unsigned, void* data) {
  auto* self = static_cast<Listener*>(data);
  // The listening socket is non-blocking, so a wakeup with nothing to accept returns an error and
  // simply waits for the next call. The accepted socket is blocking, which lets MSG_WAITALL below
  // wait for all four bytes.
  int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0)
    return G_SOURCE_CONTINUE;
  // Only processes of the same user may talk to us.
  ucred peer{};
  socklen_t length = sizeof(peer);
  // SO_PEERCRED gives the credentials the peer had when it connected.
  bool same_user =
      ::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
  uint32_t message = 0;
  // This runs on the main loop, so a peer that connects but sends nothing delays the loop by up to
  // one second.
  if (same_user && WaitFor(client, POLLIN, std::chrono::milliseconds(1000)) &&
      ::recv(client, &message, sizeof(message), MSG_WAITALL) == sizeof(message)) {
    if (self->handler)
      self->handler(message);
    // The reply byte lets Send tell a handled message from a merely accepted connection.
    // MSG_NOSIGNAL avoids SIGPIPE when the sender has already gone.
    char done = 1;
    (void)::send(client, &done, 1, MSG_NOSIGNAL);
  } else if (!same_user) {
    LOG(WARNING) << "instance message from another user ignored";
  }
  ::close(client);
  return G_SOURCE_CONTINUE;
}

bool InstanceMessenger::Send(const std::filesystem::path& socket_path, uint32_t message,
                             std::chrono::milliseconds timeout) {
  sockaddr_un address;
  if (!MakeAddress(socket_path, &address))
    return false;
  // Non-blocking: a listener that is stuck with a full queue makes connect fail at once instead of
  // holding the caller.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0)
    return false;
  bool delivered = false;
  char done = 0;
  // Each step must succeed in turn. A listener that closes without replying makes recv return 0,
  // so delivered stays false.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::send(fd, &message, sizeof(message), MSG_NOSIGNAL) == sizeof(message) &&
      WaitFor(fd, POLLIN, timeout) && ::recv(fd, &done, 1, 0) == 1) {
    delivered = done == 1;
  }
  ::close(fd);
  return delivered;
}

bool InstanceMessenger::SendWithin(const std::filesystem::path& socket_path, uint32_t message,
                                   std::chrono::milliseconds wait) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + wait;
  for (;;) {
    // Rounded up, so that no try ends before the deadline.
    auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
    // The deadline has passed, so no further try is made.
    if (left <= milliseconds(0))
      return false;
    if (Send(socket_path, message, left))
      return true;
    // Nobody listens yet: the running instance may still be starting.
    left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
    // Sleeps at most 100 ms between tries and never past the deadline. The lower bound of 0 guards
    // against a negative wait.
    std::this_thread::sleep_for(std::clamp(left, milliseconds(0), milliseconds(100)));
  }
}

}  // namespace platform
