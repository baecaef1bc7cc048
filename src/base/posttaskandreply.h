#pragma once

#include "base/location.h"
#include "base/onceclosure.h"
#include "base/taskrunner.h"

namespace base {

// Runs `task` through `target`, then `reply` on the calling thread's loop. The calling thread must
// run a message loop. False when the task could not be posted (neither runs then). The task is
// destroyed where it ran; the reply is destroyed without running when the caller's loop has ended
// by the time the task is done.
bool PostTaskAndReply(TaskRunner& target, const Location& from_here, OnceClosure task,
                      OnceClosure reply);

}  // namespace base
