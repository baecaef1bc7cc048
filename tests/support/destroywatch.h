#pragma once

#include <atomic>
#include <utility>

namespace test_support {

// Counts its destructions (moved-from copies do not count), so a test captured in a task sees
// the task destroyed with or without running.
class DestroyWatch {
 public:
  explicit DestroyWatch(std::atomic<int>* counter) : counter_(counter) {}
  DestroyWatch(DestroyWatch&& other) noexcept : counter_(std::exchange(other.counter_, nullptr)) {}
  DestroyWatch& operator=(DestroyWatch&&) = delete;
  ~DestroyWatch() {
    if (counter_)
      ++*counter_;
  }

 private:
  std::atomic<int>* counter_;
};

}  // namespace test_support
