#include "ui/timerservice.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/messageloopforui.h"

namespace ui {
namespace {

// The loop runs until `quit_after` has passed or a test quits it earlier.
void RunLoopFor(base::MessageLoopForUI& loop, std::chrono::milliseconds quit_after) {
  loop.PostDelayedTask(
      FROM_HERE, [&loop] { loop.Quit(); }, quit_after);
  loop.Run();
}

TEST(MainLoopTimerServiceTest, RepeatsOnTheMainLoopUntilStopped) {
  base::MessageLoopForUI loop;
  MainLoopTimerService timers;
  int ticks = 0;
  TimerService::TimerId id = 0;
  id = timers.Start(TimerService::Milliseconds(1), [&] {
    if (++ticks < 3)
      return;
    timers.Stop(id);  // a timer may stop itself
    timers.Stop(id);  // stopping twice does nothing
    // A tick still on its way would come within this time.
    loop.PostDelayedTask(
        FROM_HERE, [&loop] { loop.Quit(); }, std::chrono::milliseconds(200));
  });
  RunLoopFor(loop, std::chrono::seconds(10));
  EXPECT_EQ(ticks, 3);
  timers.Stop(12345);  // unknown: nothing happens
}

TEST(MainLoopTimerServiceTest, PeriodsAreMilliseconds) {
  // A 50 ms timer ticks about 20 times in a second. The band is wide, so that a loaded machine
  // cannot fail it, and still far from periods read as seconds (none) or microseconds (thousands).
  base::MessageLoopForUI loop;
  MainLoopTimerService timers;
  int ticks = 0;
  timers.Start(TimerService::Milliseconds(50), [&] { ++ticks; });
  RunLoopFor(loop, std::chrono::seconds(1));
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
