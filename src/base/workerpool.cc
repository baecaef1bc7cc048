/*
 * Runs posted tasks on a growing set of worker threads that share one deque of jobs under a mutex.
 * PostTask queues a job and starts a worker when jobs outnumber idle workers and the cap allows.
 * Workers run each job outside the lock and leave only when shutting down with the queue empty.
 * Shutdown marks the pool, wakes every worker and joins them.
 */
#include "base/workerpool.h"

#include "base/logging.h"
#include "base/threadname.h"

namespace base {
namespace {

class PoolTaskRunner final : public TaskRunner {
 public:
  explicit PoolTaskRunner(WorkerPool* pool) : pool_(pool) {}

  bool PostDelayedTask(const Location& from_here, OnceClosure task, TimeDelta delay) override {
    // A positive delay is refused and the task destroyed with it; a zero or negative one goes
    // straight to the pool.
    if (delay > TimeDelta::zero())
      return false;
    return pool_->PostTask(from_here, std::move(task));
  }
  bool PostNonNestableDelayedTask(const Location& from_here, OnceClosure task,
                                  TimeDelta delay) override {
    return PostDelayedTask(from_here, std::move(task), delay);
  }
  bool RunsTasksOnCurrentThread() const override { return false; }

 private:
  WorkerPool* const pool_;  // the pool outlives its runners (it lives until the process ends)
};

}  // namespace

WorkerPool::WorkerPool(std::string name_prefix, size_t max_workers)
    : name_prefix_(std::move(name_prefix)), max_workers_(max_workers == 0 ? 1 : max_workers) {}

WorkerPool::~WorkerPool() { Shutdown(); }

bool WorkerPool::PostTask(const Location& from_here, OnceClosure task) {
  std::unique_lock lock(mutex_);
  if (shutting_down_) {
    lock.unlock();
    // Destroyed outside the lock, as its captures may post again.
    task.Reset();
    return false;
  }
  jobs_.push_back(Job{from_here, std::move(task)});
  if (jobs_.size() > idle_workers_ && workers_.size() < max_workers_) {
    // Workers are numbered from 1 in start order; the count moves only once the thread has
    // started, so a failed start leaves its number for the next one.
    size_t number = started_workers_ + 1;
    try {
      workers_.emplace_back(&WorkerPool::WorkerMain, this, number);
      started_workers_ = number;
    } catch (const std::system_error& error) {
      // The task still runs once an existing worker is free.
      LOG(ERROR) << "cannot start worker " << number << ": " << error.what();
    }
  }
  lock.unlock();
  work_available_.notify_one();
  return true;
}

void WorkerPool::Shutdown() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    shutting_down_ = true;
    // A second call, such as the destructor after an explicit Shutdown, finds the workers already
    // joined.
    if (joined_)
      return;
    joined_ = true;
    workers.swap(workers_);
  }
  work_available_.notify_all();
  // Workers drain the queue before they leave, so every posted task runs.
  for (std::thread& worker : workers)
    worker.join();
}

TaskRunnerPtr WorkerPool::task_runner() { return std::make_shared<PoolTaskRunner>(this); }

size_t WorkerPool::started_workers() {
  std::lock_guard lock(mutex_);
  return started_workers_;
}

void WorkerPool::WorkerMain(size_t number) {
  SetCurrentThreadName(name_prefix_ + "Worker" + std::to_string(number));
  std::unique_lock lock(mutex_);
  for (;;) {
    // idle_workers_ counts the waiting workers, so that PostTask can tell whether a sleeping one
    // will take a new job.
    while (jobs_.empty() && !shutting_down_) {
      ++idle_workers_;
      work_available_.wait(lock);
      --idle_workers_;
    }
    if (jobs_.empty())
      return;  // shutting down and drained
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    std::move(job.task).Run();
    job.task.Reset();
    lock.lock();
  }
}

}  // namespace base
