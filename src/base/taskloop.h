#pragma once

#include <condition_variable>
#include <mutex>

#include "base/messageloop.h"

namespace base {

// A plain loop of posted tasks for a thread without windows (the File, IO and Download threads).
class TaskLoop final : public MessageLoop {
 public:
  explicit TaskLoop(Type type = Type::kDefault);
  ~TaskLoop() override;

  void Run() override;
  void Quit() override;
  void QuitWhenIdle() override;

 private:
  void WakeUp();

  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool quit_ = false;
  bool quit_when_idle_ = false;
};

}  // namespace base
