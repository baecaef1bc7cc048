#pragma once

#include <memory>

#include "base/messageloop.h"
#include "base/thread.h"
#include "base/workerpool.h"
#include "publicmodel/threads/vantorthread.h"

// One named thread, registered under its id for as long as the object lives.
class VantorThreadImpl : public base::Thread, public VantorThread {
 public:
  // A new thread named after the id ("FileThread", "IOThread", ...); start it with Start().
  explicit VantorThreadImpl(ID identifier);
  // Adopts the calling thread's existing loop (the UI thread); starts no OS thread.
  VantorThreadImpl(ID identifier, base::MessageLoop* message_loop);
  // Stops the thread (running the tasks that are due), then clears its registry slot.
  ~VantorThreadImpl() override;

  ID identifier() const { return identifier_; }
  // The loop tasks posted to this id go to, or null when the thread does not run.
  base::MessageLoop* message_loop() const;

  // The names of the four threads, in id order.
  static const char* ThreadName(ID identifier);

  // The blocking pool (created with the registry on first use).
  static base::WorkerPool& BlockingPool();

  // Tests: posts that had to take the registry lock, since the process started.
  static size_t LockedPostCountForTesting();
  // Tests: replaces the blocking pool (after shutting down the old one) with a fresh one.
  static void ResetBlockingPoolForTesting(size_t max_workers);

 private:
  const ID identifier_;
  base::MessageLoop* const adopted_loop_ = nullptr;
};
