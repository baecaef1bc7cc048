#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace base {

// A move-only callable without arguments or result, run at most once. Unlike std::function it
// accepts move-only captures (a unique_ptr, another OnceClosure).
class OnceClosure {
 public:
  OnceClosure() = default;
  OnceClosure(std::nullptr_t) {}

  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, OnceClosure> &&
                                                    std::is_invocable_v<std::decay_t<F>&>>>
  OnceClosure(F&& f) : callable_(std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(f))) {}

  OnceClosure(OnceClosure&&) noexcept = default;
  OnceClosure& operator=(OnceClosure&&) noexcept = default;

  explicit operator bool() const { return callable_ != nullptr; }

  // Runs the callable and releases it (with its captures) right after.
  void Run() && {
    auto callable = std::move(callable_);
    if (callable)
      callable->Invoke();
  }

  // Destroys the callable without running it.
  void Reset() { callable_.reset(); }

 private:
  struct Callable {
    virtual ~Callable() = default;
    virtual void Invoke() = 0;
  };
  template <typename F>
  struct Holder final : Callable {
    explicit Holder(F&& f) : fn(std::move(f)) {}
    explicit Holder(const F& f) : fn(f) {}
    void Invoke() override { fn(); }
    F fn;
  };

  std::unique_ptr<Callable> callable_;
};

}  // namespace base
