#pragma once

#include <cstdint>
#include <functional>

// Holds back server-changing operations while the rented server is still restarting from the last
// one. The service restarts the server after a settings update, a restart, an upload, a delete and
// a rollback, which takes minutes; an operation sent meanwhile would fail or be lost.
//
// Times are whole seconds since 1970-01-01 UTC from the injected clock. UI thread only.
class RestartGuard {
 public:
  using Clock = std::function<int64_t()>;

  // How long after a server operation the next one is refused.
  static constexpr int64_t kRestartSeconds = 180;

  explicit RestartGuard(Clock clock);

  // True when a server operation may go ahead now: more than kRestartSeconds have passed since the
  // last recorded one. A clock that now reads earlier than the last operation refuses too.
  bool IsOperationAllowed() const;
  // Remembers now as the time of the last server operation.
  void RecordOperation();

  int64_t last_operation_time() const { return last_operation_time_; }

 private:
  Clock clock_;
  int64_t last_operation_time_ = 0;
};

// The system clock in whole seconds since 1970-01-01 UTC.
int64_t SystemClockSeconds();
