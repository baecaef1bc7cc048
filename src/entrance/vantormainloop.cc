/*
 * Drives the process through fixed steps: Run calls the delegate between creating the UI loop,
 * starting the File, IO and Download threads, running the loop and stopping the threads. The
 * instance is published through Get, so callbacks such as the window's close can quit the loop.
 * Native events reach the dispatcher only while the loop runs, and the destructor resets any
 * thread objects still held.
 */
#include "entrance/vantormainloop.h"

#include "base/logging.h"
#include "base/messageloopforui.h"
#include "base/threadname.h"
#include "publicmodel/threads/vantorthreadimpl.h"

namespace {

VantorMainLoop* g_main_loop_instance = nullptr;

}  // namespace

VantorMainLoop::VantorMainLoop(Delegate* delegate) : delegate_(delegate) {
  // Get returns this until the destructor clears it, which happens only if no later instance has
  // replaced it.
  g_main_loop_instance = this;
}

VantorMainLoop::~VantorMainLoop() {
  download_thread_.reset();
  io_thread_.reset();
  file_thread_.reset();
  main_thread_.reset();
  // Cleared before the owned loop is deleted, so no pointer to it is left behind.
  main_loop_ = nullptr;
  main_message_loop_.reset();
  if (g_main_loop_instance == this)
    g_main_loop_instance = nullptr;
}

VantorMainLoop* VantorMainLoop::Get() { return g_main_loop_instance; }

void VantorMainLoop::Run() {
  delegate_->EarlyInit();
  CreateMainMessageLoop();
  delegate_->MainLoopCreated();
  CreateThreads();
  delegate_->ThreadsCreated();
  delegate_->PreMainLoopRun();
  RunMainMessageLoop();
  delegate_->PreThreadsShutdown();
  ShutdownThreadsAndCleanUp();
  delegate_->PostThreadsShutdown();
}

void VantorMainLoop::QuitMainLoop() {
  if (main_loop_)
    main_loop_->Quit();
}

void VantorMainLoop::CreateMainMessageLoop() {
  // A loop already current on this thread is reused and not owned; main_message_loop_ then stays
  // null, and RunMainMessageLoop sets no native dispatcher.
  if (!base::MessageLoop::current())
    main_message_loop_ = std::make_unique<base::MessageLoopForUI>();
  base::MessageLoop* loop = base::MessageLoop::current();
  main_loop_ = loop;
  const char* name = VantorThreadImpl::ThreadName(VantorThread::UI);
  base::SetCurrentThreadName(name);
  loop->set_thread_name(name);
  main_thread_ = std::make_unique<VantorThreadImpl>(VantorThread::UI, loop);
}

void VantorMainLoop::CreateThreads() {
  file_thread_ = std::make_unique<VantorThreadImpl>(VantorThread::FILE);
  file_thread_->Start(base::MessageLoop::Type::kDefault);
  io_thread_ = std::make_unique<VantorThreadImpl>(VantorThread::IO);
  io_thread_->Start(base::MessageLoop::Type::kIO);
  download_thread_ = std::make_unique<VantorThreadImpl>(VantorThread::DOWNLOAD);
  download_thread_->Start(base::MessageLoop::Type::kIO);
  created_threads_ = true;
}

void VantorMainLoop::RunMainMessageLoop() {
  if (main_message_loop_ && dispatcher_) {
    // Copied so that the lambda captures the dispatcher pointer rather than this.
    Dispatcher* dispatcher = dispatcher_;
    main_message_loop_->SetNativeEventDispatcher(
        [dispatcher](void* native_event) { return dispatcher->Dispatch(native_event); });
  }
  WatchQuitSignals();
  if (main_loop_)
    main_loop_->Run();
  StopWatchingQuitSignals();
  if (main_message_loop_)
    main_message_loop_->SetNativeEventDispatcher(nullptr);
  if (main_loop_)
    delegate_->PostMainLoopRun();
}

void VantorMainLoop::ShutdownThreadsAndCleanUp() {
  if (!created_threads_)
    return;
  // A lower id outlives every higher one: stop in decreasing order, waiting for each.
  download_thread_.reset();
  io_thread_.reset();
  file_thread_.reset();
  VantorThread::ShutdownBlockingPool();
}
