#include "base/messageloopforui.h"

#include <glib.h>

#include "base/taskqueue.h"

namespace base {
namespace {

struct TaskSource {
  GSource source;
  MessageLoopForUI* loop;
};

// GLib calls prepare and check outside any dispatch of ours at depth 0, and inside a nested loop
// at depth 1 or more; dispatch runs one level deeper.
gboolean Prepare(GSource* source, gint* timeout) {
  return reinterpret_cast<TaskSource*>(source)->loop->HasDueTask(timeout);
}

gboolean Check(GSource* source) {
  int timeout = -1;
  return reinterpret_cast<TaskSource*>(source)->loop->HasDueTask(&timeout);
}

gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<TaskSource*>(source)->loop->RunOneDueTask();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs g_task_source_funcs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

}  // namespace

struct MessageLoopForUI::Native {
  GMainLoop* main_loop = nullptr;
  GSource* source = nullptr;
};

MessageLoopForUI::MessageLoopForUI() : MessageLoop(Type::kUI), native_(std::make_unique<Native>()) {
  GMainContext* context = g_main_context_default();
  native_->main_loop = g_main_loop_new(context, FALSE);
  GSource* source = g_source_new(&g_task_source_funcs, sizeof(TaskSource));
  native_->source = source;
  reinterpret_cast<TaskSource*>(source)->loop = this;
  g_source_set_name(source, "quillor-tasks");
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(source, TRUE);  // nestable tasks may run inside nested loops
  g_source_attach(source, context);
  // Runs under the queue's lock; g_main_context_wakeup only writes to the context's wake-up fd.
  queue_->SetWakeUp([context] { g_main_context_wakeup(context); });
}

MessageLoopForUI::~MessageLoopForUI() {
  CloseQueue();
  g_source_destroy(native_->source);
  g_source_unref(native_->source);
  g_main_loop_unref(native_->main_loop);
}

bool MessageLoopForUI::HasDueTask(int* timeout_ms) {
  bool is_nested = g_main_depth() > 0;
  *timeout_ms = queue_->MillisecondsUntilDue(is_nested, G_MAXINT);
  return *timeout_ms == 0;
}

void MessageLoopForUI::RunOneDueTask() {
  bool is_nested = g_main_depth() > 1;
  if (auto task = queue_->PopDue(std::chrono::steady_clock::now(), is_nested))
    std::move(task->task).Run();
}

void MessageLoopForUI::Run() {
  g_main_loop_run(native_->main_loop);
  CloseQueue();
}

void MessageLoopForUI::Quit() { g_main_loop_quit(native_->main_loop); }

void MessageLoopForUI::QuitWhenIdle() {
  // Tasks due now run before this one, which was posted last.
  GMainLoop* main_loop = native_->main_loop;
  if (!PostTask(FROM_HERE, [main_loop] { g_main_loop_quit(main_loop); }))
    g_main_loop_quit(main_loop);
}

void MessageLoopForUI::SetNativeEventDispatcher(NativeEventDispatcher) {}

void MessageLoopForUI::RunUntilIdle() {
  GMainContext* context = g_main_context_default();
  while (g_main_context_iteration(context, FALSE)) {
  }
}

}  // namespace base
