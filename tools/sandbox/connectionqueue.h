#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace sandbox {

// The workers that serve accepted connections, with a bounded wait list. A connection that
// arrives while every worker is busy and the list is full is turned away at once: its job runs on
// the accepting thread with IsTurningAway() true, and the server closes the socket instead of
// serving it. Clients that are slow to send thus cost a worker each for a bounded time and never
// pile up without limit.
class ConnectionQueue : public httplib::TaskQueue {
 public:
  ConnectionQueue(size_t workers, size_t max_waiting);
  ~ConnectionQueue() override;

  void enqueue(std::function<void()> job) override;
  // Serves the connections already taken on, turns the waiting ones away, and joins the workers.
  void shutdown() override;

  // True on a thread running a job that must only close its connection.
  static bool IsTurningAway();

 private:
  void Work();
  static void TurnAway(std::function<void()>& job);

  const size_t max_waiting_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> waiting_;
  size_t idle_workers_ = 0;
  bool shutting_down_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace sandbox
