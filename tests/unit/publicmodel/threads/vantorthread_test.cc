// The named threads and the blocking pool, through a whole run of the main loop: creation and
// stopping order, posting rules, task-and-reply, and what is dropped at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "base/messageloopforui.h"
#include "base/threadname.h"
#include "entrance/vantormainloop.h"
#include "publicmodel/threads/vantorthreadimpl.h"
#include "publicmodel/threads/vantorthreadmessageloopproxy.h"
#include "support/destroywatch.h"

namespace {

using test_support::DestroyWatch;

using std::chrono::hours;

// A delegate whose slots run the test's code; the main loop quits once PreMainLoopRun's work
// says so.
class ScriptedDelegate : public VantorMainLoop::Delegate {
 public:
  // Each hook does nothing by default, so a test sets only the ones it needs.
  std::function<void()> on_main_loop_created = [] {};
  std::function<void()> on_threads_created = [] {};
  std::function<void()> on_pre_main_loop_run = [] {};
  std::function<void()> on_post_main_loop_run = [] {};
  std::function<void()> on_pre_threads_shutdown = [] {};
  std::function<void()> on_post_threads_shutdown = [] {};
  // Records every slot's name in call order, so a test can compare the whole lifecycle sequence.
  std::vector<std::string> slots;

  void EarlyInit() override { slots.push_back("EarlyInit"); }
  void MainLoopCreated() override {
    slots.push_back("MainLoopCreated");
    on_main_loop_created();
  }
  void ThreadsCreated() override {
    slots.push_back("ThreadsCreated");
    on_threads_created();
  }
  void PreMainLoopRun() override {
    slots.push_back("PreMainLoopRun");
    on_pre_main_loop_run();
  }
  void PostMainLoopRun() override {
    slots.push_back("PostMainLoopRun");
    on_post_main_loop_run();
  }
  void PreThreadsShutdown() override {
    slots.push_back("PreThreadsShutdown");
    on_pre_threads_shutdown();
  }
  void PostThreadsShutdown() override {
    slots.push_back("PostThreadsShutdown");
    on_post_threads_shutdown();
  }
};

// Passed as a task, so the loop ends only after earlier posted work has run.
void Quit() { VantorMainLoop::Get()->QuitMainLoop(); }

// The process's name as ps and pidof show it.
std::string ProcessName() {
  // Reads the kernel's short name of this process, which changes if the main thread is renamed.
  std::ifstream in("/proc/self/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

class VantorThreadTest : public ::testing::Test {
 protected:
  // Gives each test a blocking pool of two workers before the loop is built.
  void SetUp() override { VantorThreadImpl::ResetBlockingPoolForTesting(2); }
  void RunLoop() {
    VantorMainLoop loop(&delegate_);
    loop.Run();
  }
  ScriptedDelegate delegate_;
};

TEST_F(VantorThreadTest, SlotsRunInOrderAndPostsNeedRunningThreads) {
  bool post_before_threads = true, post_after_threads = false;
  std::atomic<bool> file_task_ran{false};
  // MainLoopCreated runs before the named threads exist, so this post is expected to be refused.
  delegate_.on_main_loop_created = [&] {
    post_before_threads = VantorThread::PostTask(VantorThread::FILE, FROM_HERE, [] {});
  };
  delegate_.on_threads_created = [&] {
    post_after_threads =
        VantorThread::PostTask(VantorThread::FILE, FROM_HERE, [&] { file_task_ran = true; });
  };
  // Quitting from a UI task lets the loop start running before it ends.
  delegate_.on_pre_main_loop_run = [] {
    VantorThread::PostTask(VantorThread::UI, FROM_HERE, Quit);
  };
  RunLoop();
  EXPECT_FALSE(post_before_threads);
  EXPECT_TRUE(post_after_threads);
  EXPECT_TRUE(file_task_ran);
  EXPECT_EQ(delegate_.slots, (std::vector<std::string>{
                                 "EarlyInit", "MainLoopCreated", "ThreadsCreated", "PreMainLoopRun",
                                 "PostMainLoopRun", "PreThreadsShutdown", "PostThreadsShutdown"}));
  // After the run nothing is registered any more.
  EXPECT_FALSE(VantorThread::PostTask(VantorThread::IO, FROM_HERE, [] {}));
  EXPECT_FALSE(VantorThread::PostTask(VantorThread::UI, FROM_HERE, [] {}));
}

TEST_F(VantorThreadTest, KnowsWhichThreadIsCurrent) {
  // Each flag starts at the opposite of its expected value, and io_id starts at ID_COUNT. A
  // callback that never runs therefore fails its check instead of passing by default.
  struct Seen {
    bool ui_is_current_on_main = false;
    bool ui_is_current_on_file = true;
    bool identified_on_io = false;
    VantorThread::ID io_id = VantorThread::ID_COUNT;
    std::string io_name;
    bool identified_on_pool = true;
    std::string pool_name;
    bool identified_on_plain_thread = true;
    bool runner_on_file = false;
  } seen;
  const std::string process_name = ProcessName();
  delegate_.on_pre_main_loop_run = [&] {
    VantorThread::PostTask(VantorThread::UI, FROM_HERE, [&] {
      seen.ui_is_current_on_main = VantorThread::IsCurrentThread(VantorThread::UI);
      // A std::thread not started through VantorThread is expected not to be identified.
      std::thread plain([&] {
        VantorThread::ID id;
        seen.identified_on_plain_thread = VantorThread::IdentifyCurrentThread(&id);
      });
      plain.join();
      // A chain: FILE task, reply on UI, IO task, reply, pool task, then Quit. Each step starts
      // only after the previous reply, so every check runs before the loop quits.
      VantorThread::PostTaskAndReply(
          VantorThread::FILE, FROM_HERE,
          [&] {
            seen.ui_is_current_on_file = VantorThread::IsCurrentThread(VantorThread::UI);
            seen.runner_on_file =
                VantorThread::GetTaskRunner(VantorThread::FILE)->RunsTasksOnCurrentThread();
          },
          [&] {
            VantorThread::PostTaskAndReply(
                VantorThread::IO, FROM_HERE,
                [&] {
                  seen.identified_on_io = VantorThread::IdentifyCurrentThread(&seen.io_id);
                  seen.io_name = base::GetCurrentThreadName();
                },
                [&] {
                  VantorThread::PostPoolTaskAndReply(
                      FROM_HERE,
                      [&] {
                        VantorThread::ID id;
                        seen.identified_on_pool = VantorThread::IdentifyCurrentThread(&id);
                        seen.pool_name = base::GetCurrentThreadName();
                      },
                      Quit);
                });
          });
    });
  };
  RunLoop();
  EXPECT_TRUE(seen.ui_is_current_on_main);
  EXPECT_FALSE(seen.ui_is_current_on_file);
  EXPECT_TRUE(seen.runner_on_file);
  EXPECT_TRUE(seen.identified_on_io);
  EXPECT_EQ(seen.io_id, VantorThread::IO);
  EXPECT_EQ(seen.io_name, "IOThread");
  EXPECT_FALSE(seen.identified_on_pool);
  EXPECT_EQ(seen.pool_name.rfind("BlockingPoolWorker", 0), 0u) << seen.pool_name;
  EXPECT_FALSE(seen.identified_on_plain_thread);
  // Read after the run, on the thread that ran the main loop.
  EXPECT_EQ(base::GetCurrentThreadName(), "VantorMainThread");
  // Naming the main thread does not rename the process.
  EXPECT_EQ(ProcessName(), process_name);
}

// The table expects the lock only for a post from IO to DOWNLOAD and for every post from a pool
// worker.
TEST_F(VantorThreadTest, OnlyPostsToAShorterLivedThreadTakeTheLock) {
  struct Case {
    const char* from;
    VantorThread::ID target;
    bool takes_lock;
  };
  // Posts made from the IO thread and from a pool worker.
  const Case cases[] = {
      {"io", VantorThread::UI, false},  {"io", VantorThread::FILE, false},
      {"io", VantorThread::IO, false},  {"io", VantorThread::DOWNLOAD, true},
      {"pool", VantorThread::UI, true}, {"pool", VantorThread::IO, true},
  };
  // Filled on the IO and pool threads. It is read only after RunLoop returns, when those tasks
  // have finished.
  std::vector<size_t> locked_deltas(std::size(cases));
  delegate_.on_pre_main_loop_run = [&] {
    // The counter difference around a single post is 1 if that post took the lock and 0 if it did
    // not.
    auto measure = [&](size_t index) {
      size_t before = VantorThreadImpl::LockedPostCountForTesting();
      VantorThread::PostTask(cases[index].target, FROM_HERE, [] {});
      locked_deltas[index] = VantorThreadImpl::LockedPostCountForTesting() - before;
    };
    VantorThread::PostTaskAndReply(
        VantorThread::IO, FROM_HERE,
        [&, measure] {
          for (size_t i = 0; i < std::size(cases); ++i)
            if (std::string(cases[i].from) == "io")
              measure(i);
        },
        [&, measure] {
          VantorThread::PostPoolTaskAndReply(
              FROM_HERE,
              [&, measure] {
                for (size_t i = 0; i < std::size(cases); ++i)
                  if (std::string(cases[i].from) == "pool")
                    measure(i);
              },
              Quit);
        });
  };
  RunLoop();
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(locked_deltas[i], cases[i].takes_lock ? 1u : 0u)
        << cases[i].from << " -> " << cases[i].target;
}

TEST_F(VantorThreadTest, ShutdownWaitsForIoAndPoolTasksButDropsLateWork) {
  std::atomic<bool> shutdown_began{false};
  std::atomic<bool> io_task_finished{false};
  std::atomic<bool> io_task_saw_shutdown{false};
  std::atomic<bool> pool_task_finished{false};
  std::atomic<bool> reply_ran{false};
  std::atomic<int> delayed_file_destroyed{0};
  std::atomic<bool> delayed_file_ran{false};
  delegate_.on_pre_main_loop_run = [&] {
    // Due in an hour, so it never runs. The DestroyWatch in its capture counts the destruction,
    // which shows the task is dropped exactly once.
    VantorThread::PostDelayedTask(
        VantorThread::FILE, FROM_HERE,
        [&, w = DestroyWatch(&delayed_file_destroyed)] { delayed_file_ran = true; }, hours(1));
    // Posted just before the main loop ends; still running when shutdown starts.
    VantorThread::PostTask(VantorThread::IO, FROM_HERE, [&] {
      // Spins until PreThreadsShutdown sets the flag, so the task is still running when shutdown
      // begins.
      while (!shutdown_began.load())
        std::this_thread::yield();
      io_task_saw_shutdown = true;
      io_task_finished = true;
    });
    // Its reply would arrive after the main loop ended: it must not run.
    VantorThread::PostPoolTaskAndReply(
        FROM_HERE,
        [&] {
          while (!shutdown_began.load())
            std::this_thread::yield();
          pool_task_finished = true;
        },
        [&] { reply_ran = true; });
    VantorThread::PostTask(VantorThread::UI, FROM_HERE, Quit);
  };
  delegate_.on_pre_threads_shutdown = [&] { shutdown_began = true; };
  // Checked at PostThreadsShutdown: both blocking tasks must have finished by then, so shutdown
  // waited for them.
  delegate_.on_post_threads_shutdown = [&] {
    EXPECT_TRUE(io_task_finished);
    EXPECT_TRUE(pool_task_finished);
  };
  RunLoop();
  EXPECT_TRUE(io_task_saw_shutdown);
  EXPECT_FALSE(reply_ran);
  EXPECT_FALSE(delayed_file_ran);
  EXPECT_EQ(delayed_file_destroyed, 1);
  // After the run the pool refuses new work.
  EXPECT_FALSE(VantorThread::PostPoolTaskAndReply(
      FROM_HERE, [] {}, [] {}));
}

TEST_F(VantorThreadTest, ProxyStaysValidAroundTheThreadsLife) {
  // The proxy is taken before the loop exists, so it is expected to refuse posts until the FILE
  // thread runs.
  auto runner = VantorThread::GetTaskRunner(VantorThread::FILE);
  EXPECT_FALSE(runner->PostDelayedTask(
      FROM_HERE, [] {}, int64_t{0}));
  std::atomic<bool> ran{false};
  delegate_.on_pre_main_loop_run = [&] {
    VantorThread::PostTaskAndReply(
        VantorThread::FILE, FROM_HERE, [] {},
        [&] {
          runner->PostNonNestableDelayedTask(
              FROM_HERE, [&] { ran = true; }, int64_t{1});
          // The 20 ms delay on Quit gives the task posted through the proxy time to run first.
          VantorThread::PostDelayedTask(VantorThread::UI, FROM_HERE, Quit,
                                        std::chrono::milliseconds(20));
        });
  };
  RunLoop();
  EXPECT_TRUE(ran);
  // After shutdown the same proxy refuses posts but still reports its thread.
  EXPECT_FALSE(runner->PostTask(FROM_HERE, [] {}));
  EXPECT_EQ(runner->identifier(), VantorThread::FILE);
}

TEST_F(VantorThreadTest, AdoptsAndRunsAMainLoopThatAlreadyExists) {
  // Made before the run, so the main loop is expected to adopt this loop instead of creating its
  // own.
  base::MessageLoopForUI existing;
  bool ran_on_existing = false;
  delegate_.on_pre_main_loop_run = [&] {
    VantorThread::PostTask(VantorThread::UI, FROM_HERE, [&] {
      ran_on_existing = base::MessageLoop::current() == &existing;
      Quit();
    });
  };
  RunLoop();
  EXPECT_TRUE(ran_on_existing);
  // Even with an adopted loop, the run reaches the last shutdown slot.
  EXPECT_EQ(delegate_.slots.back(), "PostThreadsShutdown");
}

TEST_F(VantorThreadTest, BlockingPoolIsLimitedToTheProcessorCount) {
  VantorThreadImpl::ResetBlockingPoolForTesting(std::thread::hardware_concurrency());
  // After the reset, the pool's limit is expected to equal the processor count.
  EXPECT_EQ(VantorThreadImpl::BlockingPool().max_workers(), std::thread::hardware_concurrency());
}

}  // namespace
