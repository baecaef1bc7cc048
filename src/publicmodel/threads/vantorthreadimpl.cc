#include "publicmodel/threads/vantorthreadimpl.h"

#include <atomic>
#include <mutex>

#include "base/check.h"
#include "base/posttaskandreply.h"
#include "base/systeminfo.h"
#include "publicmodel/threads/vantorthreadmessageloopproxy.h"

namespace {

const char* const kThreadNames[VantorThread::ID_COUNT] = {
    "VantorMainThread",  // the main thread keeps its own name; "UIThread" is never used
    "FileThread",
    "IOThread",
    "DownloadThread",
};

// Maps ids to running threads. Created on first use and never destroyed.
struct ThreadRegistry {
  // Guards the slots' changes and the hand-over of a task to a target loop. Never held while a
  // task runs.
  std::mutex lock;
  // Written under the lock; also read without it by IdentifyCurrentThread and by posts to a
  // thread that outlives the caller.
  std::atomic<VantorThreadImpl*> threads[VantorThread::ID_COUNT] = {};
  std::shared_ptr<base::WorkerPool> blocking_pool =
      std::make_shared<base::WorkerPool>("BlockingPool", base::ProcessorCount());
  std::atomic<size_t> locked_posts{0};
};

ThreadRegistry& Registry() {
  static ThreadRegistry* registry = new ThreadRegistry;
  return *registry;
}

bool PostTaskHelper(VantorThread::ID identifier, const base::Location& from_here,
                    base::OnceClosure task, base::TimeDelta delay, bool nestable) {
  ThreadRegistry& registry = Registry();
  // A named caller with an id at least the target's is outlived by the target, so the target
  // cannot go away during the post and no lock is needed.
  VantorThread::ID current;
  bool target_outlives_caller =
      VantorThread::IdentifyCurrentThread(&current) && current >= identifier;
  std::unique_lock lock(registry.lock, std::defer_lock);
  if (!target_outlives_caller) {
    lock.lock();
    registry.locked_posts.fetch_add(1, std::memory_order_relaxed);
  }

  VantorThreadImpl* thread = registry.threads[identifier].load(std::memory_order_acquire);
  base::MessageLoop* loop = thread ? thread->message_loop() : nullptr;
  bool posted = false;
  if (loop) {
    base::TaskRunnerPtr runner = loop->task_runner();
    posted = nestable ? runner->PostDelayedTask(from_here, std::move(task), delay)
                      : runner->PostNonNestableDelayedTask(from_here, std::move(task), delay);
  }
  if (lock.owns_lock())
    lock.unlock();
  return posted;  // an unposted task is destroyed with `task`, outside the lock
}

}  // namespace

VantorThreadImpl::VantorThreadImpl(ID identifier)
    : base::Thread(kThreadNames[identifier]), identifier_(identifier) {
  ThreadRegistry& registry = Registry();
  std::lock_guard lock(registry.lock);
  registry.threads[identifier_].store(this, std::memory_order_release);
}

VantorThreadImpl::VantorThreadImpl(ID identifier, base::MessageLoop* message_loop)
    : base::Thread(message_loop->thread_name()),
      identifier_(identifier),
      adopted_loop_(message_loop) {
  ThreadRegistry& registry = Registry();
  std::lock_guard lock(registry.lock);
  registry.threads[identifier_].store(this, std::memory_order_release);
}

VantorThreadImpl::~VantorThreadImpl() {
  Stop();  // nothing to stop for an adopted loop: this object did not start it
  ThreadRegistry& registry = Registry();
  std::lock_guard lock(registry.lock);
  registry.threads[identifier_].store(nullptr, std::memory_order_release);
}

base::MessageLoop* VantorThreadImpl::message_loop() const {
  return adopted_loop_ ? adopted_loop_ : base::Thread::message_loop();
}

const char* VantorThreadImpl::ThreadName(ID identifier) { return kThreadNames[identifier]; }

base::WorkerPool& VantorThreadImpl::BlockingPool() { return *Registry().blocking_pool; }

size_t VantorThreadImpl::LockedPostCountForTesting() { return Registry().locked_posts.load(); }

void VantorThreadImpl::ResetBlockingPoolForTesting(size_t max_workers) {
  ThreadRegistry& registry = Registry();
  registry.blocking_pool->Shutdown();
  registry.blocking_pool = std::make_shared<base::WorkerPool>("BlockingPool", max_workers);
}

// VantorThread ---------------------------------------------------------------------------------

bool VantorThread::PostTask(ID identifier, const base::Location& from_here,
                            base::OnceClosure task) {
  return PostTaskHelper(identifier, from_here, std::move(task), base::TimeDelta::zero(), true);
}

bool VantorThread::PostDelayedTask(ID identifier, const base::Location& from_here,
                                   base::OnceClosure task, base::TimeDelta delay) {
  return PostTaskHelper(identifier, from_here, std::move(task), delay, true);
}

bool VantorThread::PostNonNestableTask(ID identifier, const base::Location& from_here,
                                       base::OnceClosure task) {
  return PostTaskHelper(identifier, from_here, std::move(task), base::TimeDelta::zero(), false);
}

bool VantorThread::PostNonNestableDelayedTask(ID identifier, const base::Location& from_here,
                                              base::OnceClosure task, base::TimeDelta delay) {
  return PostTaskHelper(identifier, from_here, std::move(task), delay, false);
}

bool VantorThread::PostTaskAndReply(ID identifier, const base::Location& from_here,
                                    base::OnceClosure task, base::OnceClosure reply) {
  std::shared_ptr<VantorThreadMessageLoopProxy> runner = GetTaskRunner(identifier);
  return base::PostTaskAndReply(*runner, from_here, std::move(task), std::move(reply));
}

bool VantorThread::PostPoolTaskAndReply(const base::Location& from_here, base::OnceClosure task,
                                        base::OnceClosure reply) {
  base::TaskRunnerPtr runner = Registry().blocking_pool->task_runner();
  return base::PostTaskAndReply(*runner, from_here, std::move(task), std::move(reply));
}

bool VantorThread::IsCurrentThread(ID identifier) {
  ThreadRegistry& registry = Registry();
  std::lock_guard lock(registry.lock);
  VantorThreadImpl* thread = registry.threads[identifier].load(std::memory_order_acquire);
  base::MessageLoop* loop = thread ? thread->message_loop() : nullptr;
  return loop && loop == base::MessageLoop::current();
}

bool VantorThread::IdentifyCurrentThread(ID* identifier) {
  base::MessageLoop* current = base::MessageLoop::current();
  if (!current)
    return false;
  ThreadRegistry& registry = Registry();
  // No lock: a thread's own slot does not change while that thread runs.
  for (int i = UI; i < ID_COUNT; ++i) {
    VantorThreadImpl* thread = registry.threads[i].load(std::memory_order_acquire);
    if (thread && thread->message_loop() == current) {
      *identifier = static_cast<ID>(i);
      return true;
    }
  }
  return false;
}

std::shared_ptr<VantorThreadMessageLoopProxy> VantorThread::GetTaskRunner(ID identifier) {
  return std::make_shared<VantorThreadMessageLoopProxy>(identifier);
}

void VantorThread::ShutdownBlockingPool() {
  DCHECK(IsCurrentThread(UI)) << "the pool is shut down by the main thread";
  Registry().blocking_pool->Shutdown();
}
