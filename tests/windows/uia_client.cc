// A UI Automation client in a process of its own, for uia_test: it finds a window's elements
// through UI Automation's core client functions (UiaNodeFromHandle, UiaFind,
// UiaGetPropertyValue) and prints one line for each; then it tries the COM client
// (CUIAutomation), and acting through patterns (UiaGetPatternProvider, ValuePattern_SetValue,
// InvokePattern_Invoke) in a child process of its own, since a platform may implement these as
// stubs that end the process (Wine 8 does).
//
//   uia_client WINDOW        read, and report what acting gave
//   uia_client WINDOW act    act: the token into the edit named "Access token", a click on the
//                            button named "Login"; exits 0 when both were done
//   uia_client WINDOW signin FIELD TOKEN
//                            signs in through MSAA: finds the edit named FIELD and the button
//                            named "Login" by name and role, types TOKEN (put_accValue) and
//                            presses Login (accDoDefaultAction), one line a step saying which
//                            interface held; exits 0 when both were done. With
//                            QUILLOR_UIA_CROSS_PROCESS=1 it first finds both through UI
//                            Automation too (see SignIn for why only then).
// WINDOW: an HWND in decimal, or title=TITLE for the largest shown top-level window of that title
// (a window's shadow may be a window of its own).
//
// Lines: "element id=ID name=NAME type=N password=0|1 enabled=0|1 focusable=0|1",
// "cuiautomation: 0xHRESULT", "acted" or "act: ended with 0xCODE", "fail: WHAT"; exits non-zero
// after a "fail" line. Each process lets go of its nodes and of COM before it ends, but for the
// sign-in's (see SignIn).
#include <windows.h>
// After windows.h, which it needs.
#include <ole2.h>
#include <oleacc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "msaaclient.h"
#include "uiaclient.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::printf("fail: %s\n", what.c_str());
  std::exit(1);
}

// The element with the name and control type (a label and the edit it names share the name).
const uia_client::Element* ByName(const std::vector<uia_client::Element>& elements,
                                  const std::string& name, int type) {
  for (const uia_client::Element& e : elements)
    if (e.name == name && e.type == type)
      return &e;
  return nullptr;
}

// Ends the process with the exception's code: a stub that raises one ends the act, not the
// client waiting for a debugger.
LONG WINAPI EndWithException(EXCEPTION_POINTERS* info) {
  TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// What the sign-in is doing, for the watchdog: a call that never returns (into the window's
// process, or into the platform's own code) is named before the caller's time-out ends the client.
std::atomic<const char*> g_step{"starting"};

void Step(const char* what) { g_step.store(what); }

// Ends the client with a "fail" line naming the step that did not end within `seconds`.
void StartWatchdog(int seconds) {
  std::thread([seconds] {
    Sleep(static_cast<DWORD>(seconds) * 1000);
    std::printf("fail: no answer within %d s while %s\n", seconds, g_step.load());
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
  }).detach();
}

// Exit codes of the act.
enum ActResult { kActed = 0, kNoPatternFunctions = 2, kNotFound, kSetValueFailed, kInvokeFailed };

int Act(uia_client::Client& client, HWND window) {
  SetUnhandledExceptionFilter(EndWithException);
  if (!client.HasPatternFunctions())
    return kNoPatternFunctions;
  // Whether the pattern functions work at all, before anything reaches the window.
  client.ProbePatternFunctions();
  std::vector<uia_client::Element> elements;
  std::string error;
  int result = kActed;
  const uia_client::Element* token = nullptr;
  const uia_client::Element* login = nullptr;
  if (!client.Descendants(window, &elements, &error) ||
      !(token = ByName(elements, "Access token", 50004)) ||
      !(login = ByName(elements, "Login", 50000)))
    result = kNotFound;
  else if (!client.SetValue(*token, L"uia-token"))
    result = kSetValueFailed;
  else if (!client.Invoke(*login))
    result = kInvokeFailed;
  client.Release(&elements);
  return result;
}

std::wstring Wide(const std::string& utf8) {
  std::wstring wide(
      static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(wide.empty() ? 0 : wide.size() - 1);
  return wide;
}

std::string Hex(long result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(result));
  return text;
}

// Lines: "find: ui automation: ..." (on request), "find: msaa: ...",
// "type: msaa put_accValue: ...", "press: msaa accDoDefaultAction: ...".
//
// Wine 8's RPC server can hang the window's process for good when a client lets go of the last
// proxy of an interface while the answer to a call on that interface is still on its way out
// (RpcServerUnregisterIf then waits for a call that has ended, holding the lock every later
// marshalling needs). UI Automation's client does that for every element it reads, so finding
// through it runs only on request (QUILLOR_UIA_CROSS_PROCESS=1, as in uia_test). The MSAA steps
// keep the client area's object to the end of the process: the window's IAccessible interface
// then always has a proxy here, and releasing the others after their calls unregisters nothing.
int SignIn(uia_client::Client& client, HWND window, const std::string& field,
           const std::string& token) {
  const char* asked = std::getenv("QUILLOR_UIA_CROSS_PROCESS");
  if (asked && std::string(asked) == "1") {
    std::vector<uia_client::Element> elements;
    std::string error;
    Step("finding through UI Automation");
    if (!client.Descendants(window, &elements, &error)) {
      std::printf("find: ui automation: failed: %s\n", error.c_str());
    } else {
      const uia_client::Element* edit = ByName(elements, field, 50004);
      const uia_client::Element* button = ByName(elements, "Login", 50000);
      std::printf("find: ui automation: %s (%s elements)\n",
                  edit && button ? "held (edit and button by name)" : "failed: not found",
                  std::to_string(elements.size()).c_str());
      if (!edit || !button) {
        for (const uia_client::Element& e : elements)
          std::printf("  %s\n", uia_client::Describe(e).c_str());
      }
    }
    Step("releasing the UI Automation nodes");
    client.Release(&elements);
  }

  long result = E_FAIL;
  Step("asking the window for its MSAA object");
  // Kept to the end of the process (see above).
  IAccessible* area = msaa_client::ClientOf(window, &result);
  if (!area)
    Fail("find: msaa: AccessibleObjectFromWindow gave " + Hex(result));
  Step("finding through MSAA");
  IAccessible* edit = msaa_client::Find(area, Wide(field), ROLE_SYSTEM_TEXT);
  IAccessible* button = msaa_client::Find(area, L"Login", ROLE_SYSTEM_PUSHBUTTON);
  if (!edit || !button)
    Fail("find: msaa: no edit \"" + field + "\" or button \"Login\"");
  std::printf("find: msaa: held (edit and button by name and role)\n");
  std::wstring wide = Wide(token);
  Step("typing through MSAA");
  result = msaa_client::SetValue(edit, wide);
  if (FAILED(result))
    Fail("type: msaa put_accValue gave " + Hex(result));
  // The edit gives its text back, or for a masked edit as many '*'.
  size_t length = msaa_client::Value(edit).size();
  std::printf("type: msaa put_accValue: held (the edit holds %s characters)\n",
              std::to_string(length).c_str());
  if (length != wide.size())
    Fail("type: the edit holds " + std::to_string(length) + " characters");
  Step("pressing through MSAA");
  result = msaa_client::DoDefaultAction(button);
  if (FAILED(result))
    Fail("press: msaa accDoDefaultAction gave " + Hex(result));
  std::printf("press: msaa accDoDefaultAction: held\n");
  Step("releasing the MSAA objects");
  edit->Release();
  button->Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2)
    Fail("usage: uia_client WINDOW [act | signin FIELD TOKEN]");
  std::string which = argv[1];
  HWND window = nullptr;
  if (which.rfind("title=", 0) == 0) {
    std::string title = which.substr(6);
    std::wstring wide = Wide(title);
    long largest = -1;
    for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, nullptr, wide.c_str()));) {
      RECT rc{};
      if (!IsWindowVisible(w) || !GetWindowRect(w, &rc))
        continue;
      long area = static_cast<long>(rc.right - rc.left) * (rc.bottom - rc.top);
      if (area > largest) {
        largest = area;
        window = w;
      }
    }
  } else {
    window =
        reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(which.c_str(), nullptr, 10)));
  }
  if (!IsWindow(window))
    Fail("no window " + which);
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
    Fail("CoInitializeEx");
  uia_client::Client client;
  std::string error;
  if (!client.Load(&error))
    Fail(error);

  if (argc >= 5 && std::string(argv[2]) == "signin") {
    // Within the caller's time-out (180 s), with room for a slow start of the window's process.
    StartWatchdog(120);
    // Ends without CoUninitialize, which would let go of the client area's object (see SignIn).
    return SignIn(client, window, argv[3], argv[4]);
  }
  if (argc >= 3 && std::string(argv[2]) == "act") {
    int result = Act(client, window);
    CoUninitialize();
    return result;
  }

  std::vector<uia_client::Element> elements;
  if (!client.Descendants(window, &elements, &error))
    Fail(error);
  for (const uia_client::Element& e : elements)
    std::printf("%s\n", uia_client::Describe(e).c_str());
  client.Release(&elements);

  // The COM client, CUIAutomation.
  static const CLSID kCUIAutomation = {
      0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
  IUnknown* automation = nullptr;
  HRESULT hr = CoCreateInstance(kCUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&automation));
  std::printf("cuiautomation: 0x%08lx\n", static_cast<unsigned long>(hr));
  if (automation)
    automation->Release();

  // Acting, in a process of its own that inherits nothing (the caller reads this process's
  // output to its end).
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" " +
                         std::to_wstring(reinterpret_cast<uintptr_t>(window)) + L" act";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    Fail("starting the act");
  // Generous; a step that never ends still ends the act.
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, WAIT_TIMEOUT);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (code == kActed)
    std::printf("acted\n");
  else
    std::printf("act: ended with 0x%08lx\n", static_cast<unsigned long>(code));
  CoUninitialize();
  return 0;
}
