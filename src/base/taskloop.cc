#include "base/taskloop.h"

#include "base/taskqueue.h"

namespace base {

TaskLoop::TaskLoop(Type type) : MessageLoop(type) {
  // Called under the queue's lock; takes our own lock after it (always in that order).
  queue_->SetWakeUp([this] { WakeUp(); });
}

TaskLoop::~TaskLoop() { CloseQueue(); }

void TaskLoop::WakeUp() {
  // Notify under the lock: once the loop sees the flag it may end and destroy the condition.
  std::lock_guard lock(mutex_);
  woken_ = true;
  wake_.notify_one();
}

void TaskLoop::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) {
        quit_ = false;
        return;
      }
    }
    if (auto task = queue_->PopDue(std::chrono::steady_clock::now(), /*is_nested=*/false)) {
      std::move(task->task).Run();
      continue;
    }
    std::optional<TimeTicks> next_due = queue_->NextDueTime();
    std::unique_lock lock(mutex_);
    if (quit_when_idle_) {
      quit_when_idle_ = false;
      return;
    }
    if (woken_ || quit_) {
      woken_ = false;
      continue;
    }
    if (next_due)
      wake_.wait_until(lock, *next_due, [this] { return woken_ || quit_ || quit_when_idle_; });
    else
      wake_.wait(lock, [this] { return woken_ || quit_ || quit_when_idle_; });
    woken_ = false;
  }
}

void TaskLoop::Quit() {
  // Notify under the lock: once the loop sees the flag it may end and destroy the condition.
  std::lock_guard lock(mutex_);
  quit_ = true;
  wake_.notify_one();
}

void TaskLoop::QuitWhenIdle() {
  // Notify under the lock: once the loop sees the flag it may end and destroy the condition.
  std::lock_guard lock(mutex_);
  quit_when_idle_ = true;
  wake_.notify_one();
}

}  // namespace base
