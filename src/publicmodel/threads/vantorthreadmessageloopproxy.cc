/*
 * A task runner bound to one VantorThread id, which forwards every post and the current-thread
 * check to the static VantorThread calls with that id. It holds no thread pointer, so it stays
 * usable before the thread starts and after it ends, when posts just return false. The int64_t
 * overloads turn milliseconds into a TimeDelta and go through the TimeDelta forms.
 */
#include "publicmodel/threads/vantorthreadmessageloopproxy.h"

#include <chrono>

bool VantorThreadMessageLoopProxy::PostDelayedTask(const base::Location& from_here,
                                                   base::OnceClosure task, base::TimeDelta delay) {
  return VantorThread::PostDelayedTask(identifier_, from_here, std::move(task), delay);
}

bool VantorThreadMessageLoopProxy::PostDelayedTask(const base::Location& from_here,
                                                   base::OnceClosure task, int64_t delay_ms) {
  return PostDelayedTask(from_here, std::move(task), std::chrono::milliseconds(delay_ms));
}

bool VantorThreadMessageLoopProxy::RunsTasksOnCurrentThread() const {
  // Answers false whenever no thread object is registered under the id or its loop is not running.
  return VantorThread::IsCurrentThread(identifier_);
}

bool VantorThreadMessageLoopProxy::PostNonNestableDelayedTask(const base::Location& from_here,
                                                              base::OnceClosure task,
                                                              base::TimeDelta delay) {
  return VantorThread::PostNonNestableDelayedTask(identifier_, from_here, std::move(task), delay);
}

bool VantorThreadMessageLoopProxy::PostNonNestableDelayedTask(const base::Location& from_here,
                                                              base::OnceClosure task,
                                                              int64_t delay_ms) {
  return PostNonNestableDelayedTask(from_here, std::move(task),
                                    std::chrono::milliseconds(delay_ms));
}
