#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "base/location.h"
#include "base/onceclosure.h"
#include "base/taskrunner.h"

namespace base {

using TimeTicks = std::chrono::steady_clock::time_point;

struct PendingTask {
  Location posted_from;
  OnceClosure task;
  TimeTicks due;
  uint64_t sequence = 0;  // orders tasks with the same due time by posting
  bool nestable = true;
};

// The incoming queue of one message loop, shared with its task runners so that they stay safe to
// use after the loop is gone. All members may be called from any thread.
class TaskQueue {
 public:
  TaskQueue() = default;
  TaskQueue(const TaskQueue&) = delete;
  TaskQueue& operator=(const TaskQueue&) = delete;

  // The loop's wake-up: called under the queue's lock after every accepted post, so it must not
  // call back into the queue.
  void SetWakeUp(std::function<void()> wake_up);

  // False (task destroyed) once the queue is closed.
  bool Push(const Location& from_here, OnceClosure task, TimeDelta delay, bool nestable);

  // The earliest task due at `now`. In a nested run, due non-nestable tasks are set aside and
  // come back first once the loop is outermost again.
  std::optional<PendingTask> PopDue(TimeTicks now, bool is_nested);

  // Time of the earliest task that PopDue could hand out, if any.
  std::optional<TimeTicks> NextDueTime(bool is_nested = false);
  // How long a system's event loop may sleep before that task: 0 when it is due, -1 when there is
  // none, otherwise whole milliseconds rounded up (so that the task is due on waking), at most
  // `max_ms`.
  int MillisecondsUntilDue(bool is_nested, int max_ms);

  // Stops accepting tasks and destroys every queued one (outside the lock).
  void Close();
  bool is_closed();

 private:
  struct Earlier {
    bool operator()(const PendingTask& a, const PendingTask& b) const {
      return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    }
  };

  std::mutex mutex_;
  std::multiset<PendingTask, Earlier> tasks_;
  std::vector<PendingTask> deferred_non_nestable_;
  std::function<void()> wake_up_;
  uint64_t next_sequence_ = 0;
  bool closed_ = false;
};

}  // namespace base
