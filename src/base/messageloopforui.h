#pragma once

#include <memory>

#include "base/messageloop.h"

namespace base {

// The main thread's loop: the GLib main loop of the default context, which also delivers the
// window system's events. Posted tasks run from a GLib source of the same context.
//
// When Run returns, the loop has ended for good: later posts (replies of tasks still running
// elsewhere, for instance) return false and are destroyed without running.
class MessageLoopForUI final : public MessageLoop {
 public:
  MessageLoopForUI();
  ~MessageLoopForUI() override;

  void Run() override;
  void Quit() override;
  void QuitWhenIdle() override;

  // Tests: runs every task and event that is ready now, without blocking, then returns. The loop
  // stays open.
  void RunUntilIdle();

  // Called by the system's event source.
  bool HasDueTask(int* timeout_ms);
  void RunOneDueTask();

 private:
  struct Native;  // the system's loop and event source, defined in the platform's file
  std::unique_ptr<Native> native_;
};

}  // namespace base
