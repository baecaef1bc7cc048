#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ui {

// Repeating timers on the UI thread. The program uses MainLoopTimerService; tests use
// ManualTimerService and move time forward themselves.
class TimerService {
 public:
  using TimerId = uint64_t;
  using Milliseconds = std::chrono::milliseconds;

  virtual ~TimerService() = default;
  // Calls `tick` every `period` until stopped. Never calls it synchronously.
  virtual TimerId Start(Milliseconds period, std::function<void()> tick) = 0;
  // Stopping an unknown or stopped timer does nothing. A timer may stop itself from its tick.
  virtual void Stop(TimerId id) = 0;
};

// Timers on the window system's loop of the calling thread, which also runs them inside modal
// loops (a dialog's): GLib timeouts of the default main context on Linux, thread timers
// (SetTimer) on Windows, whose ticks any message loop of the thread dispatches. Periods are at
// least 1 ms (on Windows at least the system's 10 ms). Start gives 0, and the timer never ticks,
// when the system has no timer left.
class MainLoopTimerService : public TimerService {
 public:
  MainLoopTimerService();
  ~MainLoopTimerService() override;
  TimerId Start(Milliseconds period, std::function<void()> tick) override;
  void Stop(TimerId id) override;

 private:
  struct Entry;
  std::map<TimerId, std::unique_ptr<Entry>> timers_;
  TimerId next_id_ = 1;
};

// Timers driven by the test: AdvanceBy runs every tick that falls due, in time order.
class ManualTimerService : public TimerService {
 public:
  TimerId Start(Milliseconds period, std::function<void()> tick) override;
  void Stop(TimerId id) override;
  void AdvanceBy(Milliseconds delta);
  Milliseconds now() const { return now_; }
  size_t active_count() const { return timers_.size(); }

 private:
  struct Entry {
    Milliseconds period;
    Milliseconds due;
    std::shared_ptr<std::function<void()>> tick;
  };
  std::map<TimerId, Entry> timers_;
  TimerId next_id_ = 1;
  Milliseconds now_{0};
};

}  // namespace ui
