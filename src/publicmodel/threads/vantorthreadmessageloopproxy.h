#pragma once

#include <cstdint>

#include "base/taskrunner.h"
#include "publicmodel/threads/vantorthread.h"

// A task runner bound to a thread id. It holds only the id, so it is valid before the thread
// starts and after it ends (posts then return false).
class VantorThreadMessageLoopProxy : public base::TaskRunner {
 public:
  explicit VantorThreadMessageLoopProxy(VantorThread::ID identifier) : identifier_(identifier) {}
  ~VantorThreadMessageLoopProxy() override = default;

  bool PostDelayedTask(const base::Location& from_here, base::OnceClosure task,
                       base::TimeDelta delay) override;
  bool PostDelayedTask(const base::Location& from_here, base::OnceClosure task, int64_t delay_ms);
  bool RunsTasksOnCurrentThread() const override;
  bool PostNonNestableDelayedTask(const base::Location& from_here, base::OnceClosure task,
                                  base::TimeDelta delay) override;
  bool PostNonNestableDelayedTask(const base::Location& from_here, base::OnceClosure task,
                                  int64_t delay_ms);

  VantorThread::ID identifier() const { return identifier_; }

 private:
  const VantorThread::ID identifier_;
};
