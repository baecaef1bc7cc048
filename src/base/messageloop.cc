/*
 * Gives every loop a shared task queue and a runner that posts into it, and records the loop as
 * its thread's current one in a thread-local pointer. Posts made through the loop and through its
 * runner reach the same queue. Because the runner holds the queue, it can outlive the loop.
 */
#include "base/messageloop.h"

#include "base/taskqueue.h"

namespace base {
namespace {

thread_local MessageLoop* g_current_loop = nullptr;

// Posts to one loop's queue; holds the queue, never the loop.
class QueueTaskRunner final : public TaskRunner {
 public:
  QueueTaskRunner(std::shared_ptr<TaskQueue> queue, const MessageLoop* loop)
      : queue_(std::move(queue)), loop_(loop) {}

  bool PostDelayedTask(const Location& from_here, OnceClosure task, TimeDelta delay) override {
    return queue_->Push(from_here, std::move(task), delay, /*nestable=*/true);
  }
  bool PostNonNestableDelayedTask(const Location& from_here, OnceClosure task,
                                  TimeDelta delay) override {
    return queue_->Push(from_here, std::move(task), delay, /*nestable=*/false);
  }
  bool RunsTasksOnCurrentThread() const override {
    // The pointer is compared, never followed: the loop may be gone.
    return g_current_loop == loop_ && !queue_->is_closed();
  }

 private:
  const std::shared_ptr<TaskQueue> queue_;
  const MessageLoop* const loop_;
};

}  // namespace

MessageLoop::MessageLoop(Type type)
    : queue_(std::make_shared<TaskQueue>()),
      type_(type),
      task_runner_(std::make_shared<QueueTaskRunner>(queue_, this)) {
  // The loop becomes the current one of the thread that constructs it, so it must be built on the
  // thread that runs it.
  g_current_loop = this;
}

MessageLoop::~MessageLoop() {
  CloseQueue();
  // The pointer is cleared only when it still names this loop, so destroying a loop on another
  // thread leaves that thread's pointer alone.
  if (g_current_loop == this)
    g_current_loop = nullptr;
}

MessageLoop* MessageLoop::current() { return g_current_loop; }

TaskRunnerPtr MessageLoop::task_runner() const { return task_runner_; }

bool MessageLoop::PostTask(const Location& from_here, OnceClosure task) {
  return task_runner_->PostTask(from_here, std::move(task));
}

bool MessageLoop::PostDelayedTask(const Location& from_here, OnceClosure task, TimeDelta delay) {
  return task_runner_->PostDelayedTask(from_here, std::move(task), delay);
}

void MessageLoop::CloseQueue() { queue_->Close(); }

}  // namespace base
