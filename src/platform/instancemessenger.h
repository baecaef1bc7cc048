#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace platform {

// The message a second instance sends to the running one (its window then comes to the front).
inline constexpr uint32_t kActivateInstanceMessage = 0x0470;

// The running instance's end: a Unix-domain socket that takes message numbers from processes of
// the same user and hands them to a callback on the main loop.
class InstanceMessenger {
 public:
  using Handler = std::function<void(uint32_t message)>;

  InstanceMessenger();
  ~InstanceMessenger();
  InstanceMessenger(const InstanceMessenger&) = delete;
  InstanceMessenger& operator=(const InstanceMessenger&) = delete;

  // Listens at `socket_path` (a stale socket file there is replaced: the caller holds the
  // instance lock). The handler runs on the GLib main loop of the default context.
  bool Listen(const std::filesystem::path& socket_path, Handler handler);

  // The second instance's end: sends `message` and waits until the running instance has handled
  // it, up to `timeout`. False when nobody listens or answers. Never blocks longer than
  // `timeout`, also when the listener's queue is full.
  static bool Send(const std::filesystem::path& socket_path, uint32_t message,
                   std::chrono::milliseconds timeout);

  // Sends `message` again and again, until it has been handled or `wait` has passed in all (a
  // running instance may still be starting and not listen yet). Each try waits only for the time
  // that is left, so the whole call returns within `wait`.
  static bool SendWithin(const std::filesystem::path& socket_path, uint32_t message,
                         std::chrono::milliseconds wait);

 private:
  // The listening end while Listen has succeeded; null before.
  struct Listener;

  std::unique_ptr<Listener> listener_;
};

}  // namespace platform
