/*
 * Runs a TaskLoop on its own std::thread. Start launches ThreadMain and blocks on a promise until
 * the loop, its task runner and the atomic loop pointer are set. Stop asks the loop to quit when
 * idle and joins the thread.
 */
#include "base/thread.h"

#include <future>

#include "base/logging.h"
#include "base/taskloop.h"
#include "base/threadname.h"

namespace base {

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() { Stop(); }

bool Thread::Start(MessageLoop::Type type) {
  if (thread_.joinable())
    return false;
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  try {
    // ThreadMain gets a pointer to the promise on Start's stack; Start waits for it before
    // returning.
    thread_ = std::thread(&Thread::ThreadMain, this, type, &started);
  } catch (const std::system_error& error) {
    LOG(ERROR) << "cannot start thread " << name_ << ": " << error.what();
    return false;
  }
  ready.wait();
  return true;
}

void Thread::Stop() {
  if (!thread_.joinable())
    return;
  if (MessageLoop* loop = message_loop())
    loop->QuitWhenIdle();
  thread_.join();
}

void Thread::ThreadMain(MessageLoop::Type type, std::promise<void>* started) {
  SetCurrentThreadName(name_);
  {
    // A kUI type runs as kDefault, because TaskLoop is the plain loop for threads without windows.
    TaskLoop loop(type == MessageLoop::Type::kUI ? MessageLoop::Type::kDefault : type);
    loop.set_thread_name(name_);
    task_runner_ = loop.task_runner();
    loop_.store(&loop, std::memory_order_release);
    started->set_value();

    loop.Run();

    loop_.store(nullptr, std::memory_order_release);
    // `loop` is destroyed here: posts are refused from now on and queued tasks are destroyed.
  }
}

}  // namespace base
