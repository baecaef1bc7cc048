#include "ui/timerservice.h"

#include <glib.h>

namespace ui {

struct GlibTimerService::Entry {
  guint source = 0;
  std::shared_ptr<std::function<void()>> tick;
};

GlibTimerService::GlibTimerService() = default;

GlibTimerService::~GlibTimerService() {
  for (auto& [id, entry] : timers_)
    g_source_remove(entry->source);
}

TimerService::TimerId GlibTimerService::Start(Milliseconds period, std::function<void()> tick) {
  TimerId id = next_id_++;
  auto entry = std::make_unique<Entry>();
  entry->tick = std::make_shared<std::function<void()>>(std::move(tick));
  // The closure holds its own reference: a tick that stops its timer keeps running safely.
  auto* held = new std::shared_ptr<std::function<void()>>(entry->tick);
  entry->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<int64_t>(1, period.count())),
      [](gpointer data) -> gboolean {
        auto tick = *static_cast<std::shared_ptr<std::function<void()>>*>(data);
        (*tick)();
        return G_SOURCE_CONTINUE;
      },
      held,
      [](gpointer data) { delete static_cast<std::shared_ptr<std::function<void()>>*>(data); });
  timers_[id] = std::move(entry);
  return id;
}

void GlibTimerService::Stop(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end())
    return;
  g_source_remove(it->second->source);
  timers_.erase(it);
}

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
    next->second.due += next->second.period;
    auto tick = next->second.tick;
    (*tick)();
  }
  now_ = end;
}

}  // namespace ui
