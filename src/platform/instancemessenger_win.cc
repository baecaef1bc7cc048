#include "platform/instancemessenger.h"

#include <windows.h>

#include <algorithm>

#include "base/logging.h"

namespace platform {
namespace {

// The control panel's window, as the window host creates it.
constexpr wchar_t kWindowClass[] = L"MainWindow";
constexpr wchar_t kWindowTitle[] = L"Palworld control panel";
// Where a hooked window keeps its listener.
constexpr wchar_t kListenerProperty[] = L"QuillorInstanceListener";

// This process's top-level window of that class and title, or null.
HWND FindOwnWindow() {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, kWindowClass, kWindowTitle))) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId())
      return window;
  }
  return nullptr;
}

}  // namespace

struct InstanceMessenger::Listener {
  Listener(HWND window, Handler handler) : window(window), handler(std::move(handler)) {}
  ~Listener() { Unhook(); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool Hook() {
    if (!::SetPropW(window, kListenerProperty, this))
      return false;
    previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
    if (!previous) {
      ::RemovePropW(window, kListenerProperty);
      return false;
    }
    return true;
  }

  // Gives the window its own procedure back, unless something hooked it after us (it then keeps
  // calling ours, which passes everything on once the listener is gone).
  void Unhook() {
    if (!window || !::IsWindow(window))
      return;
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(window, GWLP_WNDPROC)) == &WindowProc)
      ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    ::RemovePropW(window, kListenerProperty);
    window = nullptr;
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = static_cast<Listener*>(::GetPropW(window, kListenerProperty));
    if (!self)
      return ::DefWindowProcW(window, message, wparam, lparam);
    const WNDPROC previous = self->previous;
    if (message == kActivateInstanceMessage && self->handler)
      self->handler(message);
    if (message == WM_NCDESTROY)
      self->Unhook();
    return ::CallWindowProcW(previous, window, message, wparam, lparam);
  }

  HWND window;
  const Handler handler;
  WNDPROC previous = nullptr;
};

InstanceMessenger::InstanceMessenger() = default;

InstanceMessenger::~InstanceMessenger() = default;

bool InstanceMessenger::Listen(const std::filesystem::path&, Handler handler) {
  HWND window = FindOwnWindow();
  if (!window) {
    LOG(WARNING) << "cannot listen for other instances: the window is not there";
    return false;
  }
  auto listener = std::make_unique<Listener>(window, std::move(handler));
  if (!listener->Hook()) {
    LOG(WARNING) << "cannot listen for other instances: error " << ::GetLastError();
    return false;
  }
  listener_ = std::move(listener);
  return true;
}

bool InstanceMessenger::Send(const std::filesystem::path&, uint32_t message,
                             std::chrono::milliseconds timeout) {
  HWND window = ::FindWindowW(kWindowClass, kWindowTitle);
  if (!window || !::IsWindow(window))
    return false;
  // Synchronous, as the running instance handles it; bounded, so that a hung window does not
  // hang this process too.
  const auto wait = static_cast<UINT>(std::clamp<long long>(timeout.count(), 0, 0x7fffffff));
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(window, message, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, wait,
                               &result) != 0;
}

}  // namespace platform
