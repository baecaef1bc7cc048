#pragma once

#include <functional>
#include <memory>

#include "base/messageloop.h"

namespace base {

// The loop of a thread with windows: on Linux the GLib main loop of the default context, posted
// tasks running from a GLib source of it; on Windows a message pump, posted tasks arriving as
// messages to a message-only window and delayed ones by its timer. Either way tasks also run
// inside nested loops that are not ours (a modal dialog's), except non-nestable ones, which wait
// for the outermost loop.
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

  // Runs every task and event that is ready now, without blocking, then returns; inside a task it
  // is a nested loop. The loop stays open.
  void RunUntilIdle();

  // Takes over what Run does with each window-system event it takes from the thread's queue (on
  // Windows a MSG, which it would otherwise translate and dispatch): the dispatcher handles it and
  // returns false to end Run. Null restores the loop's own handling. Nested loops that are not
  // ours (a modal dialog's) dispatch their events themselves. The GLib loop takes no events of
  // its own (GDK dispatches them through its event handler), so there the dispatcher is never
  // called.
  using NativeEventDispatcher = std::function<bool(void* native_event)>;
  void SetNativeEventDispatcher(NativeEventDispatcher dispatcher);

  // Called by the system's event source: whether a task is due (else the wait until the next one,
  // -1 for none), and running one.
  bool HasDueTask(int* timeout_ms);
  void RunOneDueTask();

 private:
  struct Native;  // the system's loop and event source, defined in the platform's file
  std::unique_ptr<Native> native_;
};

}  // namespace base
