/*
 * Keeps one loop's pending tasks in a multiset ordered by due time, then by posting sequence, all
 * under one mutex. Push stamps each task with both and calls the loop's wake-up. PopDue hands out
 * the earliest due task and, during nested runs, moves non-nestable ones to a side list.
 * NextDueTime and MillisecondsUntilDue tell the loop how long it may sleep. Close refuses later
 * posts and destroys the queued tasks once the lock is released.
 */
#include "base/taskqueue.h"

#include <algorithm>
#include <iterator>

namespace base {

void TaskQueue::SetWakeUp(std::function<void()> wake_up) {
  std::lock_guard lock(mutex_);
  wake_up_ = std::move(wake_up);
}

bool TaskQueue::Push(const Location& from_here, OnceClosure task, TimeDelta delay, bool nestable) {
  // A negative delay counts as zero, so the task is due at once.
  if (delay < TimeDelta::zero())
    delay = TimeDelta::zero();
  TimeTicks due = std::chrono::steady_clock::now() + delay;
  std::unique_lock lock(mutex_);
  if (closed_) {
    lock.unlock();
    task.Reset();  // destroyed outside the lock: its captures may post again
    return false;
  }
  tasks_.insert(PendingTask{from_here, std::move(task), due, next_sequence_++, nestable});
  if (wake_up_)
    wake_up_();
  return true;
}

std::optional<PendingTask> TaskQueue::PopDue(TimeTicks now, bool is_nested) {
  std::lock_guard lock(mutex_);
  // Set-aside tasks were already due, so the outermost loop takes them first, in the order they
  // were set aside.
  if (!is_nested && !deferred_non_nestable_.empty()) {
    PendingTask task = std::move(deferred_non_nestable_.front());
    deferred_non_nestable_.erase(deferred_non_nestable_.begin());
    return task;
  }
  while (!tasks_.empty() && tasks_.begin()->due <= now) {
    auto node = tasks_.extract(tasks_.begin());
    // The task is moved aside, and the search goes on with the next due task.
    if (is_nested && !node.value().nestable) {
      deferred_non_nestable_.push_back(std::move(node.value()));
      continue;
    }
    return std::move(node.value());
  }
  return std::nullopt;
}

std::optional<TimeTicks> TaskQueue::NextDueTime(bool is_nested) {
  std::lock_guard lock(mutex_);
  if (!is_nested && !deferred_non_nestable_.empty())
    return deferred_non_nestable_.front().due;
  if (tasks_.empty())
    return std::nullopt;
  return tasks_.begin()->due;
}

int TaskQueue::MillisecondsUntilDue(bool is_nested, int max_ms) {
  std::optional<TimeTicks> next = NextDueTime(is_nested);
  if (!next)
    return -1;
  auto now = std::chrono::steady_clock::now();
  if (*next <= now)
    return 0;
  // Rounded up: a task 2.3 ms ahead gives 3, which is then kept between 1 and max_ms.
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
  return static_cast<int>(std::clamp<long long>(wait, 1, max_ms));
}

void TaskQueue::Close() {
  std::multiset<PendingTask, Earlier> dropped;
  std::vector<PendingTask> dropped_deferred;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    wake_up_ = nullptr;
    dropped.swap(tasks_);
    dropped_deferred.swap(deferred_non_nestable_);
  }
  // `dropped` goes out of scope here, without the lock.
}

bool TaskQueue::is_closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace base
