#include "entrance/desktopsession.h"

#include <cstdio>

#include "ui/win32accessibilitybridge.h"

// After the toolkit's headers, whose names windows.h's macros would otherwise rename.
#include <objbase.h>
#include <windows.h>

namespace {

// Whether a standard handle leads somewhere (a console, a file or a pipe).
bool IsConnected(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

DesktopSession::DesktopSession() = default;

DesktopSession::~DesktopSession() {
  if (is_open_)
    ::CoUninitialize();
}

bool DesktopSession::Open(int*, char***, std::string*) {
  // The window's thread is a single-threaded apartment: the folder picker and the accessibility
  // provider are apartment-threaded COM objects. A failure leaves those two without COM (they
  // report it), not the window.
  HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  is_open_ = SUCCEEDED(result);
  // Assistive technology reads and uses the window through UI Automation.
  if (is_open_)
    ui::Win32WindowHost::SetAccessibilityFactory(&ui::Win32AccessibilityBridge::ForHost);
  return true;
}

// static
void DesktopSession::ConnectConsoleOutput() {
  const bool has_output = IsConnected(STD_OUTPUT_HANDLE);
  const bool has_error = IsConnected(STD_ERROR_HANDLE);
  if (has_output && has_error)
    return;  // a file or a pipe (tests: wine quillor.exe > file), or a console already
  if (!::AttachConsole(ATTACH_PARENT_PROCESS))
    return;  // started from the desktop: nowhere to write
  if (!has_output)
    std::freopen("CONOUT$", "w", stdout);
  if (!has_error)
    std::freopen("CONOUT$", "w", stderr);
}

// static
const char* DesktopSession::HelpNotes() {
  return "Only one panel runs at a time: starting it again brings the running one to the front.\n";
}
