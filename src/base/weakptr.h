#pragma once

#include <atomic>
#include <memory>

#include "base/check.h"
#include "base/threadchecker.h"

namespace base {

namespace internal {
// Shared by a factory and its pointers. It binds to the first thread that checks a pointer's
// validity (or invalidates them): every later check and the invalidation must come from there.
struct WeakFlag {
  bool IsValid() const {
    DCHECK(thread_checker.CalledOnValidThread())
        << "a WeakPtr is used on another thread than the one it is bound to";
    return is_valid.load(std::memory_order_acquire);
  }
  void Invalidate() {
    DCHECK(thread_checker.CalledOnValidThread())
        << "WeakPtrs are invalidated on another thread than the one they are used on";
    is_valid.store(false, std::memory_order_release);
  }

  std::atomic<bool> is_valid{true};
  ThreadChecker thread_checker;
};
}  // namespace internal

// A pointer that turns null once its WeakPtrFactory is destroyed or invalidates its pointers.
// Copy and pass it anywhere; use it only on the thread that owns the object (for the window, the
// UI thread), where the object cannot be destroyed concurrently. The first check of a pointer
// binds all pointers of its factory to that thread.
//
// get() and operator bool may find the object gone (null, false). operator-> and operator*
// state that it is still there: dereferencing an invalid pointer fails a DCHECK.
template <typename T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}

  T* get() const { return flag_ && flag_->IsValid() ? ptr_ : nullptr; }
  T* operator->() const {
    T* object = get();
    DCHECK(object) << "dereferencing an invalid WeakPtr";
    return object;
  }
  T& operator*() const {
    T* object = get();
    DCHECK(object) << "dereferencing an invalid WeakPtr";
    return *object;
  }
  explicit operator bool() const { return get() != nullptr; }

 private:
  template <typename U>
  friend class WeakPtrFactory;
  WeakPtr(std::shared_ptr<internal::WeakFlag> flag, T* ptr) : flag_(std::move(flag)), ptr_(ptr) {}

  std::shared_ptr<internal::WeakFlag> flag_;
  T* ptr_ = nullptr;
};

// Hands out WeakPtrs to one object. Make it the object's last member, so that it is destroyed
// first and no callback reaches a half-destroyed object. Destroy it (or invalidate its pointers)
// on the thread its pointers are used on.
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

  // Later pointers are valid again (and bind anew on their first use).
  void InvalidateWeakPtrs() {
    if (flag_)
      flag_->Invalidate();
    flag_.reset();
  }

  bool HasWeakPtrs() const { return flag_ && flag_.use_count() > 1; }

 private:
  T* const ptr_;
  std::shared_ptr<internal::WeakFlag> flag_;
};

}  // namespace base
