// What only the Windows message pump has: modal loops that are not ours.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/messageloopforui.h"
#include "support/windowsystem.h"

namespace {

using std::chrono::milliseconds;

TEST(MessageLoopForUIWinTest, TasksRunInsideAModalLoopThatIsNotOurs) {
  base::MessageLoopForUI ui_loop;
  base::TaskRunnerPtr runner = ui_loop.task_runner();
  std::vector<std::string> order;
  runner->PostTask(FROM_HERE, [&] {
    order.push_back("modal loop begins");
    bool modal = true;
    runner->PostTask(FROM_HERE, [&] { order.push_back("task"); });
    runner->PostNonNestableDelayedTask(
        FROM_HERE, [&] { order.push_back("non-nestable"); }, base::TimeDelta::zero());
    runner->PostDelayedTask(
        FROM_HERE,
        [&] {
          order.push_back("delayed task ends the modal loop");
          modal = false;
        },
        milliseconds(20));
    // What a modal dialog or a menu runs: the plain message loop, knowing nothing of tasks.
    MSG message;
    while (modal && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    order.push_back("modal loop ends");
    runner->PostTask(FROM_HERE, [&] { ui_loop.Quit(); });
  });
  ui_loop.Run();
  EXPECT_EQ(order, (std::vector<std::string>{"modal loop begins", "task",
                                             "delayed task ends the modal loop", "modal loop ends",
                                             "non-nestable"}));
}

TEST(MessageLoopForUIWinTest, TheDispatcherSeesEachMessageBeforeItIsDispatched) {
  base::MessageLoopForUI ui_loop;
  constexpr UINT kFirst = WM_APP + 10, kLast = WM_APP + 11;
  std::vector<UINT> seen;
  bool task_ran = false;
  ui_loop.SetNativeEventDispatcher([&](void* native_event) {
    MSG* message = static_cast<MSG*>(native_event);
    if (message->hwnd == nullptr && message->message >= kFirst)
      seen.push_back(message->message);
    // Posted tasks still arrive as messages to the loop's window, which the dispatcher passes on.
    ::TranslateMessage(message);
    ::DispatchMessageW(message);
    return message->message != kLast;  // false ends Run
  });
  ui_loop.task_runner()->PostTask(FROM_HERE, [&] {
    task_ran = true;
    ::PostThreadMessageW(::GetCurrentThreadId(), kFirst, 0, 0);
    ::PostThreadMessageW(::GetCurrentThreadId(), kLast, 0, 0);
  });
  ui_loop.Run();
  EXPECT_TRUE(task_ran);
  EXPECT_EQ(seen, (std::vector<UINT>{kFirst, kLast}));
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // The dialog's own loop runs from here on; a task closes it.
    auto* runner = reinterpret_cast<base::TaskRunner*>(lparam);
    runner->PostTask(FROM_HERE, [dialog] { ::EndDialog(dialog, 42); });
    return TRUE;
  }
  return FALSE;
}

TEST(MessageLoopForUIWinTest, ATaskClosesARealModalDialog) {
  if (!test_support::HasWindowSystem())
    GTEST_SKIP() << "no window system (Wine without a display)";
  base::MessageLoopForUI ui_loop;
  base::TaskRunnerPtr runner = ui_loop.task_runner();
  INT_PTR result = 0;
  runner->PostTask(FROM_HERE, [&] {
    // An empty dialog, built in memory (the template's fields are WORD-aligned after the header).
    alignas(DWORD) WORD dialog_template[32] = {};
    auto* header = reinterpret_cast<DLGTEMPLATE*>(dialog_template);
    header->style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    header->cx = 100;
    header->cy = 50;
    result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), header, nullptr, DialogProc,
                                       reinterpret_cast<LPARAM>(runner.get()));
    ui_loop.Quit();
  });
  ui_loop.Run();
  EXPECT_EQ(result, 42);
}

}  // namespace
