/*
 * Stores the last operation time from the injected clock and allows another only after the wait.
 */
#include "tool_edit_pal_server/restartguard.h"

#include <chrono>
#include <utility>

RestartGuard::RestartGuard(Clock clock) : clock_(std::move(clock)) {}

bool RestartGuard::IsOperationAllowed() const {
  int64_t elapsed = clock_() - last_operation_time_;
  // With the last operation at 1000, 1180 refuses and 1181 allows.
  return elapsed > kRestartSeconds;
}

void RestartGuard::RecordOperation() { last_operation_time_ = clock_(); }

int64_t SystemClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
