#include "platform/instancemessenger.h"

#include <algorithm>
#include <thread>

namespace platform {

bool InstanceMessenger::SendWithin(const std::filesystem::path& socket_path, uint32_t message,
                                   std::chrono::milliseconds wait) {
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  const auto deadline = steady_clock::now() + wait;
  for (;;) {
    // Rounded up, so that no try ends before the deadline.
    auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
    if (left <= milliseconds(0))
      return false;
    if (Send(socket_path, message, left))
      return true;
    // Nobody listens yet: the running instance may still be starting.
    left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
    std::this_thread::sleep_for(std::clamp(left, milliseconds(0), milliseconds(100)));
  }
}

}  // namespace platform
