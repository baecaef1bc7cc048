#include "ui/timerservice.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace ui {
namespace {

TEST(GlibTimerServiceTest, RepeatsOnTheMainLoopUntilStopped) {
  GlibTimerService timers;
  int ticks = 0;
  TimerService::TimerId id = 0;
  id = timers.Start(TimerService::Milliseconds(1), [&] {
    if (++ticks == 3)
      timers.Stop(id);  // a timer may stop itself
  });
  bool expired = false;
  guint guard = g_timeout_add_seconds(
      10,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (ticks < 3 && !expired)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(guard);
  EXPECT_EQ(ticks, 3);
  // Nothing more comes once stopped.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(ticks, 3);
  timers.Stop(12345);  // unknown: nothing happens
}

TEST(GlibTimerServiceTest, PeriodsAreMilliseconds) {
  // A 50 ms timer ticks about 20 times in a second. The band is wide, so that a loaded machine
  // cannot fail it, and still far from periods read as seconds (none) or microseconds (thousands).
  GlibTimerService timers;
  int ticks = 0;
  timers.Start(TimerService::Milliseconds(50), [&] { ++ticks; });
  bool second_over = false;
  g_timeout_add(
      1000,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &second_over);
  while (!second_over)
    g_main_context_iteration(nullptr, TRUE);
  EXPECT_GE(ticks, 5);
  EXPECT_LE(ticks, 40);
}

TEST(ManualTimerServiceTest, TicksInTimeOrder) {
  ManualTimerService timers;
  std::string order;
  timers.Start(TimerService::Milliseconds(300), [&] { order += "a"; });
  timers.Start(TimerService::Milliseconds(200), [&] { order += "b"; });
  timers.AdvanceBy(TimerService::Milliseconds(600));
  EXPECT_EQ(order, "babab");  // 200 b, 300 a, 400 b, then at 600 a before b (started first)
}

}  // namespace
}  // namespace ui
