/*
 * Simulates timers on a clock the test moves. Each timer keeps a period and its next due time, and
 * AdvanceBy fires due timers in time order. It sets now to each due time before that tick runs.
 */
#include "ui/timerservice.h"

namespace ui {

TimerService::TimerId ManualTimerService::Start(Milliseconds period, std::function<void()> tick) {
  TimerId id = next_id_++;
  if (period.count() < 1)
    period = Milliseconds(1);
  timers_[id] =
      Entry{period, now_ + period, std::make_shared<std::function<void()>>(std::move(tick))};
  return id;
}

void ManualTimerService::Stop(TimerId id) { timers_.erase(id); }

void ManualTimerService::AdvanceBy(Milliseconds delta) {
  Milliseconds end = now_ + delta;
  for (;;) {
    // The earliest due timer; ties go to the one started first.
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due))
        next = it;
    if (next == timers_.end())
      break;
    now_ = next->second.due;
    // Rescheduling happens before the tick runs, so with period 10 a call to AdvanceBy(25) from 0
    // fires at 10 and again at 20.
    next->second.due += next->second.period;
    // The shared copy keeps the function alive if its tick stops its own timer.
    auto tick = next->second.tick;
    (*tick)();
  }
  now_ = end;
}

}  // namespace ui
