/*
 * Backs MainLoopTimerService with GLib. Each timer is a default-priority timeout source whose data
 * is a heap copy of the shared tick, and GLib frees that copy when the source is removed.
 */
#include "ui/timerservice.h"

#include <glib.h>

#include <algorithm>

namespace ui {

struct MainLoopTimerService::Entry {
  guint source = 0;
  std::shared_ptr<std::function<void()>> tick;
};

MainLoopTimerService::MainLoopTimerService() = default;

MainLoopTimerService::~MainLoopTimerService() {
  // Removing every source stops any further tick and releases each copy that the closures hold.
  for (auto& [id, entry] : timers_)
    g_source_remove(entry->source);
}

TimerService::TimerId MainLoopTimerService::Start(Milliseconds period, std::function<void()> tick) {
  TimerId id = next_id_++;
  auto entry = std::make_unique<Entry>();
  entry->tick = std::make_shared<std::function<void()>>(std::move(tick));
  // The closure holds its own reference: a tick that stops its timer keeps running safely.
  auto* held = new std::shared_ptr<std::function<void()>>(entry->tick);
  // Periods under 1 ms become 1. Returning G_SOURCE_CONTINUE keeps the source repeating until
  // g_source_remove.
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

void MainLoopTimerService::Stop(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end())
    return;
  g_source_remove(it->second->source);
  timers_.erase(it);
}

}  // namespace ui
