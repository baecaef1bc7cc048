#pragma once

#include <atomic>
#include <memory>

namespace base {

namespace internal {
struct WeakFlag {
  std::atomic<bool> is_valid{true};
};
}  // namespace internal

// A pointer that turns null once its WeakPtrFactory is destroyed or invalidates its pointers.
// Copy and pass it anywhere; dereference it only on the thread that owns the object (for the
// window, the UI thread), where the object cannot be destroyed concurrently.
template <typename T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}

  T* get() const { return flag_ && flag_->is_valid.load(std::memory_order_acquire) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  template <typename U>
  friend class WeakPtrFactory;
  WeakPtr(std::shared_ptr<internal::WeakFlag> flag, T* ptr) : flag_(std::move(flag)), ptr_(ptr) {}

  std::shared_ptr<internal::WeakFlag> flag_;
  T* ptr_ = nullptr;
};

// Hands out WeakPtrs to one object. Make it the object's last member, so that it is destroyed
// first and no callback reaches a half-destroyed object.
template <typename T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr) {}
  ~WeakPtrFactory() { InvalidateWeakPtrs(); }
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

  WeakPtr<T> GetWeakPtr() {
    if (!flag_)
      flag_ = std::make_shared<internal::WeakFlag>();
    return WeakPtr<T>(flag_, ptr_);
  }

  void InvalidateWeakPtrs() {
    if (flag_)
      flag_->is_valid.store(false, std::memory_order_release);
    flag_.reset();
  }

  bool HasWeakPtrs() const { return flag_ && flag_.use_count() > 1; }

 private:
  T* const ptr_;
  std::shared_ptr<internal::WeakFlag> flag_;
};

}  // namespace base
