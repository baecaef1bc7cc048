#include "base/messageloopforui.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "base/check.h"
#include "base/taskqueue.h"

namespace base {
namespace {

constexpr wchar_t kWindowClass[] = L"QuillorMessageLoopForUI";
// Private to our own window class, so any WM_APP number will do.
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kTimerId = 1;

LRESULT CALLBACK PumpWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

void RegisterWindowClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = PumpWindowProc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = kWindowClass;
    CHECK(::RegisterClassExW(&window_class) != 0) << "cannot register the task window class";
  });
}

// The thread's message-only window: posted tasks arrive as kWakeMessage, delayed ones as its
// timer's WM_TIMER, so they run from whatever message loop the thread is in (Run's own, or a
// modal dialog's).
struct TaskWindow {
  MessageLoopForUI* loop = nullptr;
  HWND window = nullptr;
  // Set while a wake-up message is on its way: posts in between need no message of their own.
  std::atomic<bool> wake_pending{false};
  std::atomic<bool> quit{false};
  // How many tasks of this loop are running on the stack: above zero, a loop that dispatches a
  // message is nested in a task.
  int task_depth = 0;
  // What Run hands each message to, when set (SetNativeEventDispatcher).
  MessageLoopForUI::NativeEventDispatcher dispatcher;

  void Wake() {
    if (!wake_pending.exchange(true))
      ::PostMessageW(window, kWakeMessage, 0, 0);
  }

  // Runs one due task, then asks for the next wake-up: at once when another task is due, by the
  // timer when the next one is delayed.
  void OnWake() {
    wake_pending = false;
    ::KillTimer(window, kTimerId);
    loop->RunOneDueTask();
    int timeout_ms = -1;
    if (loop->HasDueTask(&timeout_ms)) {
      Wake();
    } else if (timeout_ms > 0) {
      ::SetTimer(window, kTimerId, static_cast<UINT>(std::max<int>(timeout_ms, USER_TIMER_MINIMUM)),
                 nullptr);
    }
  }
};

LRESULT CALLBACK PumpWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kWakeMessage || (message == WM_TIMER && wparam == kTimerId)) {
    auto* task_window = reinterpret_cast<TaskWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (task_window)
      task_window->OnWake();
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

struct MessageLoopForUI::Native : TaskWindow {};

MessageLoopForUI::MessageLoopForUI() : MessageLoop(Type::kUI), native_(std::make_unique<Native>()) {
  RegisterWindowClass();
  native_->loop = this;
  native_->window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      ::GetModuleHandleW(nullptr), nullptr);
  CHECK(native_->window) << "cannot create the task window";
  TaskWindow* task_window = native_.get();
  ::SetWindowLongPtrW(native_->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(task_window));
  // Runs under the queue's lock; PostMessageW only queues a message.
  queue_->SetWakeUp([task_window] { task_window->Wake(); });
}

MessageLoopForUI::~MessageLoopForUI() {
  CloseQueue();  // no wake-up comes after this
  ::DestroyWindow(native_->window);
}

bool MessageLoopForUI::HasDueTask(int* timeout_ms) {
  *timeout_ms = queue_->MillisecondsUntilDue(native_->task_depth > 0, USER_TIMER_MAXIMUM);
  return *timeout_ms == 0;
}

void MessageLoopForUI::RunOneDueTask() {
  auto task = queue_->PopDue(std::chrono::steady_clock::now(), native_->task_depth > 0);
  if (!task)
    return;
  ++native_->task_depth;
  std::move(task->task).Run();
  --native_->task_depth;
}

void MessageLoopForUI::Run() {
  MSG message;
  while (!native_->quit) {
    const BOOL result = ::GetMessageW(&message, nullptr, 0, 0);
    if (result == 0 || result == -1)
      break;  // WM_QUIT (PostQuitMessage), or no message queue at all
    if (native_->dispatcher) {
      if (!native_->dispatcher(&message))
        break;
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  CloseQueue();
}

void MessageLoopForUI::SetNativeEventDispatcher(NativeEventDispatcher dispatcher) {
  native_->dispatcher = std::move(dispatcher);
}

void MessageLoopForUI::Quit() {
  native_->quit = true;
  // Wakes GetMessageW, if it waits, so that Run sees the flag.
  ::PostMessageW(native_->window, kWakeMessage, 0, 0);
}

void MessageLoopForUI::QuitWhenIdle() {
  // Tasks due now run before this one, which was posted last.
  TaskWindow* task_window = native_.get();
  auto quit = [task_window] {
    task_window->quit = true;
    ::PostMessageW(task_window->window, kWakeMessage, 0, 0);
  };
  if (!PostTask(FROM_HERE, quit))
    quit();
}

void MessageLoopForUI::RunUntilIdle() {
  for (;;) {
    bool did_work = false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // Left for the loop that runs the thread: it must still see it.
        ::PostQuitMessage(static_cast<int>(message.wParam));
        return;
      }
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
      did_work = true;
    }
    // A delayed task that is due may still wait for its timer's message.
    int timeout_ms = -1;
    if (HasDueTask(&timeout_ms)) {
      RunOneDueTask();
      did_work = true;
    }
    if (!did_work)
      return;
  }
}

}  // namespace base
