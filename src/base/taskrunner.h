#pragma once

#include <chrono>
#include <memory>

#include "base/location.h"
#include "base/onceclosure.h"

namespace base {

using TimeDelta = std::chrono::microseconds;

// Something tasks can be posted to. Implementations are shared (std::shared_ptr) and may be used
// from any thread.
//
// Posting a task never runs it synchronously. A post returns false when the target cannot take
// the task; the task is then destroyed without running.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;

  // The task may also run inside a nested loop of the target thread.
  virtual bool PostDelayedTask(const Location& from_here, OnceClosure task, TimeDelta delay) = 0;
  // The task runs only from the target thread's outermost loop.
  virtual bool PostNonNestableDelayedTask(const Location& from_here, OnceClosure task,
                                          TimeDelta delay) = 0;
  // True when tasks posted here run on the calling thread.
  virtual bool RunsTasksOnCurrentThread() const = 0;

  bool PostTask(const Location& from_here, OnceClosure task) {
    return PostDelayedTask(from_here, std::move(task), TimeDelta::zero());
  }
};

using TaskRunnerPtr = std::shared_ptr<TaskRunner>;

}  // namespace base
