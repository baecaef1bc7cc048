#include "ui/timerservice.h"

#include <windows.h>

#include <algorithm>

namespace ui {
namespace {

// The thread's running timers by the system's id: a WM_TIMER of a thread timer names only that
// id. UI thread only, as the service is.
using Tick = std::shared_ptr<std::function<void()>>;
std::map<UINT_PTR, Tick>& RunningTimers() {
  static std::map<UINT_PTR, Tick> timers;
  return timers;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR system_id, DWORD) {
  auto it = RunningTimers().find(system_id);
  // A WM_TIMER that was queued before its timer was killed finds nothing.
  if (it == RunningTimers().end())
    return;
  // Held here: a tick that stops its timer keeps running safely.
  Tick tick = it->second;
  (*tick)();
}

}  // namespace

struct MainLoopTimerService::Entry {
  UINT_PTR system_id = 0;
};

MainLoopTimerService::MainLoopTimerService() = default;

MainLoopTimerService::~MainLoopTimerService() {
  for (auto& [id, entry] : timers_) {
    ::KillTimer(nullptr, entry->system_id);
    RunningTimers().erase(entry->system_id);
  }
}

TimerService::TimerId MainLoopTimerService::Start(Milliseconds period, std::function<void()> tick) {
  const auto elapse = static_cast<UINT>(
      std::clamp<int64_t>(period.count(), USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM));
  // A thread timer (no window): whichever message loop the thread runs dispatches its WM_TIMER
  // to OnTimer.
  const UINT_PTR system_id = ::SetTimer(nullptr, 0, elapse, &OnTimer);
  if (system_id == 0)
    return 0;
  TimerId id = next_id_++;
  auto entry = std::make_unique<Entry>();
  entry->system_id = system_id;
  RunningTimers()[system_id] = std::make_shared<std::function<void()>>(std::move(tick));
  timers_[id] = std::move(entry);
  return id;
}

void MainLoopTimerService::Stop(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end())
    return;
  ::KillTimer(nullptr, it->second->system_id);
  RunningTimers().erase(it->second->system_id);
  timers_.erase(it);
}

}  // namespace ui
