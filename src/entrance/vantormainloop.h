#pragma once

#include <memory>

namespace base {
class MessageLoop;
class MessageLoopForUI;
}  // namespace base
class VantorThreadImpl;

// The run of the process: the main loop on the main thread, the named threads around it, and
// seven fixed points at which the delegate does the program's own work. Exactly one exists.
class VantorMainLoop {
 public:
  // Called in slot order during Run. The delegate is never deleted through this interface.
  class Delegate {
   public:
    virtual void EarlyInit() = 0;            // before anything else; may not post
    virtual void MainLoopCreated() = 0;      // the main loop and the UI thread object exist
    virtual void ThreadsCreated() = 0;       // the File, IO and Download threads run
    virtual void PreMainLoopRun() = 0;       // right before the main loop runs
    virtual void PostMainLoopRun() = 0;      // the main loop returned
    virtual void PreThreadsShutdown() = 0;   // the named threads still run
    virtual void PostThreadsShutdown() = 0;  // last step; may not post

   protected:
    ~Delegate() = default;
  };

  // Sees every window-system event the main loop takes, before the toolkit does. On Windows the
  // main loop hands it each MSG in place of translating and dispatching it; on Linux GDK's event
  // handler does (the delegate installs it).
  class Dispatcher {
   public:
    // Handles the event; true means "go on".
    virtual bool Dispatch(void* native_event) = 0;

   protected:
    ~Dispatcher() = default;
  };

  explicit VantorMainLoop(Delegate* delegate);
  // Deletes the thread objects it still holds, then the main loop.
  ~VantorMainLoop();
  VantorMainLoop(const VantorMainLoop&) = delete;
  VantorMainLoop& operator=(const VantorMainLoop&) = delete;

  // The one instance, or null.
  static VantorMainLoop* Get();

  void set_dispatcher(Dispatcher* dispatcher) { dispatcher_ = dispatcher; }
  Dispatcher* dispatcher() const { return dispatcher_; }

  // Runs the process: returns once the main loop has quit and the threads are stopped.
  void Run();

  // Ends the main loop after the task or event being handled (the window's close, a signal).
  // May be called from any thread.
  void QuitMainLoop();

 private:
  void CreateMainMessageLoop();
  void CreateThreads();
  void RunMainMessageLoop();
  void ShutdownThreadsAndCleanUp();
  // Per platform: on Linux SIGINT and SIGTERM end the main loop as the window's close does, so
  // that shutdown stays in order; Windows GUI programs get no such signals.
  void WatchQuitSignals();
  void StopWatchingQuitSignals();

  bool created_threads_ = false;
  std::unique_ptr<base::MessageLoopForUI> main_message_loop_;  // when this object made it
  base::MessageLoop* main_loop_ = nullptr;  // the main thread's loop, made here or found
  std::unique_ptr<VantorThreadImpl> main_thread_;
  std::unique_ptr<VantorThreadImpl> file_thread_;
  std::unique_ptr<VantorThreadImpl> io_thread_;
  std::unique_ptr<VantorThreadImpl> download_thread_;
  Dispatcher* dispatcher_ = nullptr;
  unsigned quit_signal_watches_[2] = {};
  Delegate* const delegate_;
};
