/*
 * Checks the task loops. base::Thread runs a loop on its own thread, MessageLoopForUI runs one on
 * the calling thread, and both take work through a TaskRunnerPtr. The tests cover ordering by
 * posting order and due time, what Stop does with pending tasks, refused posts to an ended loop,
 * replies coming back to the posting thread, and non-nestable tasks held back during a nested run.
 * DestroyWatch counts destroyed closures, which tells a dropped task from one that ran.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/messageloopforui.h"
#include "base/posttaskandreply.h"
#include "base/thread.h"
#include "support/destroywatch.h"

namespace {

using test_support::DestroyWatch;

using std::chrono::hours;
using std::chrono::milliseconds;

TEST(TaskLoopThreadTest, RunsTasksInPostingOrderAndByDueTime) {
  base::Thread thread("OrderThread");
  ASSERT_TRUE(thread.Start());
  std::vector<int> order;  // touched only on the thread, read after Stop
  std::atomic<bool> gate{false};
  // Hold the loop until everything is queued, so due times decide the order.
  thread.task_runner()->PostTask(FROM_HERE, [&] {
    // This first task keeps the loop thread busy until gate is set, so the posts below are all
    // queued before any of them can run.
    while (!gate.load())
      std::this_thread::yield();
  });
  // Posted before the three immediate tasks, but due 20 ms later, so it runs after them.
  thread.task_runner()->PostDelayedTask(
      FROM_HERE, [&] { order.push_back(3); }, milliseconds(20));
  for (int i = 0; i < 3; ++i)
    thread.task_runner()->PostTask(FROM_HERE, [&order, i] { order.push_back(i); });
  // The gate opens before the 40 ms post, so the loop may already be running. That post's later
  // due time still puts it last.
  gate = true;
  thread.task_runner()->PostDelayedTask(
      FROM_HERE, [&] { order.push_back(4); }, milliseconds(40));
  std::atomic<bool> done{false};
  // Due at 41 ms, one millisecond after the 40 ms task, so by the time done is set, 4 has been
  // pushed.
  thread.task_runner()->PostDelayedTask(
      FROM_HERE, [&] { done = true; }, milliseconds(41));
  while (!done.load())
    std::this_thread::yield();
  thread.Stop();
  // The immediate tasks run in posting order (0, 1, 2), and the delayed ones follow by due time
  // (3, then 4).
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(TaskLoopThreadTest, StopRunsDueTasksAndDestroysDelayedOnes) {
  std::atomic<int> ran{0};
  std::atomic<int> destroyed{0};
  base::Thread thread("StopThread");
  ASSERT_TRUE(thread.Start());
  base::TaskRunnerPtr runner = thread.task_runner();
  // These five tasks are due when Stop is called, so they run: ran ends at 5.
  for (int i = 0; i < 5; ++i)
    runner->PostTask(FROM_HERE, [&] { ++ran; });
  // Due in an hour, so Stop destroys it without running it. If it ran, ran would gain 100.
  runner->PostDelayedTask(
      FROM_HERE, [&, w = DestroyWatch(&destroyed)] { ran += 100; }, hours(1));
  thread.Stop();
  EXPECT_EQ(ran, 5);
  EXPECT_EQ(destroyed, 1);
  // The runner outlives the loop: posts are refused and the task is destroyed.
  std::atomic<int> late{0};
  // PostTask returns false, and the closure is destroyed by the time it returns, so late is
  // already 1.
  EXPECT_FALSE(runner->PostTask(FROM_HERE, [w = DestroyWatch(&late)] {}));
  EXPECT_EQ(late, 1);
  // With the loop gone, no thread counts as the runner's thread any more.
  EXPECT_FALSE(runner->RunsTasksOnCurrentThread());
}

TEST(TaskLoopThreadTest, PostTaskAndReplyComesBackToTheCaller) {
  // The reply goes back to the loop of the posting thread, which is this one. ui_loop.Run returns
  // when the reply calls Quit.
  base::MessageLoopForUI ui_loop;
  base::Thread thread("ReplyThread");
  ASSERT_TRUE(thread.Start());
  std::thread::id task_thread, reply_thread;
  bool replied = false;
  ASSERT_TRUE(base::PostTaskAndReply(
      *thread.task_runner(), FROM_HERE, [&] { task_thread = std::this_thread::get_id(); },
      [&] {
        reply_thread = std::this_thread::get_id();
        replied = true;
        ui_loop.Quit();
      }));
  ui_loop.Run();
  EXPECT_TRUE(replied);
  // The task ran on ReplyThread, and the reply ran here on the test's thread.
  EXPECT_NE(task_thread, std::this_thread::get_id());
  EXPECT_EQ(reply_thread, std::this_thread::get_id());
}

TEST(MessageLoopForUITest, TakesPostsFromOtherThreadsAndDropsThemAfterItEnded) {
  std::atomic<int> ran{0};
  std::atomic<int> destroyed{0};
  auto ui_loop = std::make_unique<base::MessageLoopForUI>();
  // Constructing the loop makes it current for this thread. reset() below clears that again.
  EXPECT_EQ(base::MessageLoop::current(), ui_loop.get());
  base::TaskRunnerPtr runner = ui_loop->task_runner();
  // Posts from one thread keep their order, so Quit runs only after all 100 increments.
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i)
      runner->PostTask(FROM_HERE, [&] { ++ran; });
    runner->PostTask(FROM_HERE, [&] { ui_loop->Quit(); });
  });
  ui_loop->Run();
  poster.join();
  EXPECT_EQ(ran, 100);

  // The loop has ended: a reply arriving now is destroyed, never run.
  std::thread late([&] {
    // Run has returned but the loop still exists: posting from another thread is refused, and the
    // task is destroyed.
    EXPECT_FALSE(runner->PostTask(FROM_HERE, [&, w = DestroyWatch(&destroyed)] { ran += 1000; }));
  });
  late.join();
  EXPECT_EQ(destroyed, 1);
  ui_loop.reset();
  EXPECT_EQ(base::MessageLoop::current(), nullptr);
  // The refused task never ran.
  EXPECT_EQ(ran, 100);
}

TEST(MessageLoopForUITest, NonNestableTasksWaitForTheOutermostLoop) {
  base::MessageLoopForUI ui_loop;
  std::vector<std::string> order;
  base::TaskRunnerPtr runner = ui_loop.task_runner();
  // The outer task queues a non-nestable task, then a nestable one, and then runs a nested loop
  // itself.
  runner->PostTask(FROM_HERE, [&] {
    order.push_back("outer begins");
    runner->PostNonNestableDelayedTask(
        FROM_HERE, [&] { order.push_back("non-nestable"); }, base::TimeDelta::zero());
    // The nested RunUntilIdle runs this task but holds back the non-nestable one queued before it.
    runner->PostTask(FROM_HERE, [&] { order.push_back("nestable"); });
    // A nested loop, as a modal dialog would run.
    ui_loop.RunUntilIdle();
    order.push_back("outer ends");
    // Quit is queued behind the held non-nestable task, so that task runs in the outer loop before
    // the loop stops.
    runner->PostTask(FROM_HERE, [&] { ui_loop.Quit(); });
  });
  ui_loop.Run();
  EXPECT_EQ(order,
            (std::vector<std::string>{"outer begins", "nestable", "outer ends", "non-nestable"}));
}

TEST(MessageLoopForUITest, DelayedTasksRunInDueOrder) {
  base::MessageLoopForUI ui_loop;
  std::vector<int> order;
  // Posted out of due order: the 30 ms task first, then the 10 ms task, then an immediate one.
  ui_loop.PostDelayedTask(
      FROM_HERE, [&] { order.push_back(2); }, milliseconds(30));
  ui_loop.PostDelayedTask(
      FROM_HERE, [&] { order.push_back(1); }, milliseconds(10));
  ui_loop.PostTask(FROM_HERE, [&] { order.push_back(0); });
  // Due 1 ms after the last task, so Quit comes after all three have run.
  ui_loop.PostDelayedTask(
      FROM_HERE, [&] { ui_loop.Quit(); }, milliseconds(31));
  ui_loop.Run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
