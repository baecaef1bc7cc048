#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace ui {

// Repeating timers on the UI thread. The program uses the GLib main loop; tests use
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

// Timers on the GLib main loop of the calling thread.
class GlibTimerService : public TimerService {
 public:
  GlibTimerService();
  ~GlibTimerService() override;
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
