#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/location.h"
#include "base/onceclosure.h"
#include "base/taskrunner.h"

namespace base {

// A pool of worker threads for blocking work. Workers are started while tasks wait and fewer
// workers than the limit exist; they are named prefix + "Worker" + a running number from 1.
// Tasks run concurrently, in no fixed order, on at most `max_workers` threads.
class WorkerPool : public std::enable_shared_from_this<WorkerPool> {
 public:
  WorkerPool(std::string name_prefix, size_t max_workers);
  // Shuts down if that has not happened.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False (task destroyed) after Shutdown has begun.
  bool PostTask(const Location& from_here, OnceClosure task);

  // Refuses new tasks, waits until every posted task has run, and joins the workers.
  void Shutdown();

  // A task runner posting to this pool. Delayed posts are refused (nothing needs them).
  TaskRunnerPtr task_runner();

  size_t max_workers() const { return max_workers_; }
  // Tests: how many worker threads were started.
  size_t started_workers();

 private:
  struct Job {
    Location posted_from;
    OnceClosure task;
  };

  void WorkerMain(size_t number);

  const std::string name_prefix_;
  const size_t max_workers_;

  std::mutex mutex_;
  std::condition_variable work_available_;
  std::deque<Job> jobs_;
  std::vector<std::thread> workers_;
  size_t idle_workers_ = 0;
  size_t started_workers_ = 0;
  bool shutting_down_ = false;
  bool joined_ = false;
};

}  // namespace base
