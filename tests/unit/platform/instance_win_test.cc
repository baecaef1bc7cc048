// The single instance on Windows: the named mutex, the running instance found by its window and
// sent 0x0470, and a stuck instance found by its executable's name.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "platform/instancelock.h"
#include "platform/instancemessenger.h"
#include "platform/stuckinstance.h"

namespace {

using std::chrono::milliseconds;

// What the window's own procedure saw.
std::vector<UINT> g_window_messages;

LRESULT CALLBACK RecordingWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == platform::kActivateInstanceMessage)
    g_window_messages.push_back(message);
  if (message == WM_CLOSE) {
    ::DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// The first instance on a thread of its own: holds the lock, shows the control panel's window
// (class and title as the window host makes it) and listens on it until the window closes.
class FirstInstance {
 public:
  FirstInstance() {
    thread_ = std::thread([this] { Run(); });
    ::WaitForSingleObject(ready_, INFINITE);
  }
  ~FirstInstance() {
    if (window_)
      ::PostMessageW(window_, WM_CLOSE, 0, 0);
    thread_.join();
    ::CloseHandle(ready_);
  }

  bool holds_lock() const { return holds_lock_; }
  bool listens() const { return listens_; }
  const std::string& error() const { return error_; }
  DWORD thread_id() const { return thread_id_; }
  const std::vector<std::pair<uint32_t, DWORD>>& handled() const { return handled_; }

 private:
  void Run() {
    thread_id_ = ::GetCurrentThreadId();
    platform::InstanceLock lock(platform::InstanceLock::DefaultFolder());
    holds_lock_ = lock.TryAcquire();
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &RecordingWindowProc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MainWindow";
    ::RegisterClassW(&window_class);
    window_ = ::CreateWindowExW(0, L"MainWindow", L"Palworld control panel", WS_OVERLAPPED, 0, 0,
                                100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!window_)
      error_ = "no window: error " + std::to_string(::GetLastError());
    platform::InstanceMessenger messenger;
    listens_ = window_ && messenger.Listen(lock.socket_path(), [this](uint32_t message) {
      handled_.emplace_back(message, ::GetCurrentThreadId());
    });
    ::SetEvent(ready_);
    MSG message;
    while (window_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::UnregisterClassW(L"MainWindow", ::GetModuleHandleW(nullptr));
  }

  HANDLE ready_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread thread_;
  HWND window_ = nullptr;
  bool holds_lock_ = false;
  bool listens_ = false;
  DWORD thread_id_ = 0;
  std::string error_;
  std::vector<std::pair<uint32_t, DWORD>> handled_;
};

TEST(InstanceWinTest, SecondInstanceReachesTheFirstThroughItsWindow) {
  platform::InstanceLock second(platform::InstanceLock::DefaultFolder());
  g_window_messages.clear();
  {
    FirstInstance first;
    ASSERT_TRUE(first.holds_lock());
    ASSERT_TRUE(first.listens()) << first.error();
    EXPECT_FALSE(second.TryAcquire()) << "the mutex exists";
    EXPECT_TRUE(platform::InstanceMessenger::SendWithin(
        second.socket_path(), platform::kActivateInstanceMessage, milliseconds(5000)));
    // Handled on the window's thread, and then passed on to the window itself.
    ASSERT_EQ(first.handled().size(), 1u);
    EXPECT_EQ(first.handled()[0].first, 0x0470u);
    EXPECT_EQ(first.handled()[0].second, first.thread_id());
    EXPECT_EQ(g_window_messages, std::vector<UINT>{0x0470});
  }
  // The first instance has ended: nobody answers, and the mutex is gone with its last handle.
  EXPECT_FALSE(platform::InstanceMessenger::Send(
      second.socket_path(), platform::kActivateInstanceMessage, milliseconds(200)));
  EXPECT_TRUE(second.TryAcquire());
}

// Stands in for a stuck instance: a copy of this test program that waits. Run only as a child.
TEST(InstanceWinTest, DISABLED_StuckInstanceStandIn) { ::Sleep(60000); }

struct Child {
  PROCESS_INFORMATION info{};
  ~Child() {
    if (info.hProcess) {
      ::TerminateProcess(info.hProcess, 1);
      ::CloseHandle(info.hProcess);
      ::CloseHandle(info.hThread);
    }
  }
};

bool StartStandIn(Child* child) {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) +
                         L"\" --gtest_also_run_disabled_tests "
                         L"--gtest_filter=InstanceWinTest.DISABLED_StuckInstanceStandIn";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  return ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &child->info) != 0;
}

std::string Upper(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST(InstanceWinTest, StuckInstanceIsFoundByNameAndEnded) {
  const std::string name = platform::CurrentExecutableName();
  ASSERT_EQ(name, "platform_instance_win_test.exe");
  platform::InstanceLock lock(platform::InstanceLock::DefaultFolder());
  // Only this process runs under this name: none is stuck.
  EXPECT_EQ(platform::FindStuckInstance(lock, name), 0);

  Child child;
  ASSERT_TRUE(StartStandIn(&child));
  const platform::ProcessId pid = child.info.dwProcessId;
  EXPECT_EQ(platform::FindStuckInstance(lock, name), pid) << "never this process";
  EXPECT_EQ(platform::FindStuckInstance(lock, "quillor.exe"), 0);

  // Never this process; never one that runs another program.
  EXPECT_FALSE(platform::TerminateStuckInstance(::GetCurrentProcessId(), name, milliseconds(0)));
  EXPECT_FALSE(platform::TerminateStuckInstance(pid, "quillor.exe", milliseconds(0)));
  EXPECT_FALSE(platform::TerminateStuckInstance(0, name, milliseconds(0)));
  EXPECT_EQ(::WaitForSingleObject(child.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // The same file name in another letter case: ended, with exit code 0.
  EXPECT_TRUE(platform::TerminateStuckInstance(pid, Upper(name), milliseconds(10000)));
  ASSERT_EQ(::WaitForSingleObject(child.info.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 1;
  ASSERT_TRUE(::GetExitCodeProcess(child.info.hProcess, &code));
  EXPECT_EQ(code, 0u);
}

}  // namespace
