#pragma once

#include <mutex>
#include <optional>
#include <thread>

namespace base {

// Checks that an object is used from one thread only: the first thread that asks binds it.
//
//   DCHECK(thread_checker_.CalledOnValidThread()) << "UI thread only";
//
// May be asked from any thread (that is what it checks); DetachFromThread lets the next asker
// bind it anew, for an object handed over to another thread before its use there begins.
class ThreadChecker {
 public:
  ThreadChecker() = default;
  ThreadChecker(const ThreadChecker&) = delete;
  ThreadChecker& operator=(const ThreadChecker&) = delete;

  bool CalledOnValidThread() const {
    std::lock_guard lock(lock_);
    if (!bound_thread_)
      bound_thread_ = std::this_thread::get_id();
    return *bound_thread_ == std::this_thread::get_id();
  }

  void DetachFromThread() {
    std::lock_guard lock(lock_);
    bound_thread_.reset();
  }

 private:
  mutable std::mutex lock_;
  mutable std::optional<std::thread::id> bound_thread_;
};

}  // namespace base
