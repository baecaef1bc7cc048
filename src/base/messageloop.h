#pragma once

#include <memory>
#include <string>

#include "base/location.h"
#include "base/onceclosure.h"
#include "base/taskrunner.h"

namespace base {

class TaskQueue;

// A thread's loop of posted tasks. Exactly one loop belongs to a thread; it is created and run on
// that thread, and may be posted to from any thread through its task runner.
//
// Tasks with the same due time run in posting order. Once the loop has ended (Run returned for
// good, or the loop was destroyed), posts return false and tasks are destroyed without running.
class MessageLoop {
 public:
  enum class Type {
    kUI,       // a thread's window events and timers as well (MessageLoopForUI)
    kDefault,  // a plain task loop
    kIO,       // a plain task loop; IO waits need no special pump here
  };

  virtual ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The loop of the calling thread, or null.
  static MessageLoop* current();

  Type type() const { return type_; }

  // Shared, thread-safe; stays valid after the loop is gone (posts then return false).
  TaskRunnerPtr task_runner() const;

  bool PostTask(const Location& from_here, OnceClosure task);
  bool PostDelayedTask(const Location& from_here, OnceClosure task, TimeDelta delay);

  // Runs until Quit or QuitWhenIdle. Call on the loop's thread.
  virtual void Run() = 0;
  // Ends Run as soon as the running task returns. May be called from any thread.
  virtual void Quit() = 0;
  // Ends Run once no task is due any more; delayed tasks not yet due never run. Any thread.
  virtual void QuitWhenIdle() = 0;

  // The name of the thread this loop runs on.
  const std::string& thread_name() const { return thread_name_; }
  void set_thread_name(std::string name) { thread_name_ = std::move(name); }

 protected:
  explicit MessageLoop(Type type);

  // Stops accepting tasks and destroys those still queued.
  void CloseQueue();

  const std::shared_ptr<TaskQueue> queue_;

 private:
  const Type type_;
  std::string thread_name_;
  TaskRunnerPtr task_runner_;
};

}  // namespace base
