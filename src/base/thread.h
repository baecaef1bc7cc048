#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "base/messageloop.h"

namespace base {

// A named OS thread running a plain task loop.
class Thread {
 public:
  explicit Thread(std::string name);
  // Stops the thread if it still runs.
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the thread and returns once its loop exists, so a post made right after is accepted.
  // False when the thread could not be started.
  bool Start(MessageLoop::Type type = MessageLoop::Type::kDefault);

  // Asks the loop to end once no task is due, and waits for the thread without a time limit.
  // Delayed tasks that are not yet due never run.
  void Stop();

  const std::string& thread_name() const { return name_; }

  // The running loop, or null before Start and after Stop. Its task runner outlives it.
  MessageLoop* message_loop() const { return loop_.load(std::memory_order_acquire); }
  TaskRunnerPtr task_runner() const { return task_runner_; }

 private:
  void ThreadMain(MessageLoop::Type type, std::promise<void>* started);

  const std::string name_;
  std::thread thread_;
  std::atomic<MessageLoop*> loop_{nullptr};
  TaskRunnerPtr task_runner_;
};

}  // namespace base
