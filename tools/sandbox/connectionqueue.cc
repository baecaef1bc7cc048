/*
 * Runs accepted-connection jobs on a pool of worker threads fed from a mutex-guarded deque.
 * enqueue admits a job while the deque is shorter than the idle workers plus max_waiting_, and
 * otherwise runs it at once on the calling thread through TurnAway; shutdown stops admission,
 * turns the waiting jobs away, then wakes and joins the workers.
 */
#include "connectionqueue.h"

#include <algorithm>

namespace sandbox {
namespace {

thread_local bool t_turning_away = false;

}  // namespace

ConnectionQueue::ConnectionQueue(size_t workers, size_t max_waiting) : max_waiting_(max_waiting) {
  // At least one worker is started, so a count of 0 still serves.
  for (size_t i = 0; i < std::max<size_t>(workers, 1); ++i)
    workers_.emplace_back([this] { Work(); });
}

ConnectionQueue::~ConnectionQueue() { shutdown(); }

void ConnectionQueue::enqueue(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Jobs an idle worker is about to take do not count as waiting.
    if (!shutting_down_ && waiting_.size() < idle_workers_ + max_waiting_) {
      waiting_.push_back(std::move(job));
      ready_.notify_one();
      return;
    }
  }
  TurnAway(job);
}

void ConnectionQueue::shutdown() {
  std::deque<std::function<void()>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (shutting_down_)
      return;
    shutting_down_ = true;
    left.swap(waiting_);
  }
  ready_.notify_all();
  for (std::function<void()>& job : left)
    TurnAway(job);
  for (std::thread& worker : workers_)
    worker.join();
}

bool ConnectionQueue::IsTurningAway() { return t_turning_away; }

void ConnectionQueue::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_workers_;
      ready_.wait(lock, [this] { return shutting_down_ || !waiting_.empty(); });
      --idle_workers_;
      if (waiting_.empty())
        return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    job();
  }
}

void ConnectionQueue::TurnAway(std::function<void()>& job) {
  t_turning_away = true;
  job();
  t_turning_away = false;
}

}  // namespace sandbox
