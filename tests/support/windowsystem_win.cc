/*
 * Probes by creating a 1x1 popup STATIC window; success means windows can be made, and the window
 * is destroyed at once.
 */
#include "support/windowsystem.h"

#include <windows.h>

namespace test_support {

bool HasWindowSystem() {
  HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  nullptr, nullptr);
  if (!window)
    return false;
  ::DestroyWindow(window);
  return true;
}

}  // namespace test_support
