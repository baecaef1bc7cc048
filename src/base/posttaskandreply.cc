/*
 * Chains a task and its reply: the reply travels inside the task's closure, which runs on `target`
 * and then posts the reply to the runner of the loop that was current at the call.
 */
#include "base/posttaskandreply.h"

#include <memory>

#include "base/messageloop.h"

namespace base {

bool PostTaskAndReply(TaskRunner& target, const Location& from_here, OnceClosure task,
                      OnceClosure reply) {
  MessageLoop* origin_loop = MessageLoop::current();
  if (!origin_loop)
    return false;
  TaskRunnerPtr origin = origin_loop->task_runner();
  return target.PostTask(
      from_here, [from_here, origin, task = std::move(task), reply = std::move(reply)]() mutable {
        std::move(task).Run();
        origin->PostTask(from_here, std::move(reply));
      });
}

}  // namespace base
