#include "base/threadname.h"

#include <windows.h>

#include "base/utfconvert.h"

namespace base {
namespace {

thread_local std::string g_thread_name;

// Looked up rather than linked: kernel32 has it only from Windows 10 version 1607 on, and the
// cross compiler's headers do not declare it.
using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);

SetThreadDescriptionFunction SetThreadDescriptionIfAny() {
  static const auto function =
      reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  return function;
}

}  // namespace

void SetCurrentThreadName(const std::string& name) {
  g_thread_name = name;
  // Debuggers and crash dumps show the description; unlike on Linux it is no process name, so
  // the main thread gets one too, and there is no length limit.
  std::u16string wide;
  SetThreadDescriptionFunction set_description = SetThreadDescriptionIfAny();
  if (set_description && UTF8ToUTF16(name, &wide))
    set_description(::GetCurrentThread(), reinterpret_cast<const wchar_t*>(wide.c_str()));
}

const std::string& GetCurrentThreadName() { return g_thread_name; }

}  // namespace base
