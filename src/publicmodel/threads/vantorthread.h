#pragma once

#include <memory>

#include "base/location.h"
#include "base/onceclosure.h"
#include "base/taskrunner.h"

class VantorThreadMessageLoopProxy;

// The program's named threads, reached by id. Every operation may be called from any thread.
//
// Posting never runs a task synchronously. A post to a thread that is not (yet or any more)
// running returns false and destroys the task without running it.
class VantorThread {
 public:
  // The value is the index in the registry; a lower id outlives every higher id.
  enum ID {
    UI = 0,
    FILE = 1,
    IO = 2,
    DOWNLOAD = 3,
    ID_COUNT = 4,  // not a thread; the request layer's marker for the blocking pool
  };

  static bool PostTask(ID identifier, const base::Location& from_here, base::OnceClosure task);
  static bool PostDelayedTask(ID identifier, const base::Location& from_here,
                              base::OnceClosure task, base::TimeDelta delay);
  static bool PostNonNestableTask(ID identifier, const base::Location& from_here,
                                  base::OnceClosure task);
  static bool PostNonNestableDelayedTask(ID identifier, const base::Location& from_here,
                                         base::OnceClosure task, base::TimeDelta delay);

  // Runs `task` on the id's thread, then `reply` on the calling thread, which must run a message
  // loop. False when the task could not be posted; then neither runs.
  static bool PostTaskAndReply(ID identifier, const base::Location& from_here,
                               base::OnceClosure task, base::OnceClosure reply);
  // As PostTaskAndReply with the blocking pool as the target; pool tasks run in no fixed order.
  static bool PostPoolTaskAndReply(const base::Location& from_here, base::OnceClosure task,
                                   base::OnceClosure reply);

  // True when the id's thread object exists and its loop is the calling thread's loop.
  static bool IsCurrentThread(ID identifier);
  // True, with the id, when the calling thread is one of the four named threads.
  static bool IdentifyCurrentThread(ID* identifier);

  // A new task runner bound to the id; valid before the thread starts and after it ends.
  static std::shared_ptr<VantorThreadMessageLoopProxy> GetTaskRunner(ID identifier);

  // Refuses new pool tasks and waits until every posted one has run. Called once, by the main
  // thread during shutdown.
  static void ShutdownBlockingPool();

 protected:
  virtual ~VantorThread() = default;
};
