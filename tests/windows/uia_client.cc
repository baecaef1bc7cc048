// A UI Automation client in a process of its own, for uia_test: it finds a window's elements
// through UI Automation's core client functions (UiaNodeFromHandle, UiaFind,
// UiaGetPropertyValue) and prints one line for each; then it tries the COM client
// (CUIAutomation), and acting through patterns (UiaGetPatternProvider, ValuePattern_SetValue,
// InvokePattern_Invoke) in a child process of its own, since a platform may implement these as
// stubs that end the process.
//
//   uia_client HWND          read, and report what acting gave
//   uia_client HWND act      act: the token into "token_edit", a click on "login_button"
//
// Lines: "element id=ID name=NAME type=N password=0|1 enabled=0|1 focusable=0|1",
// "cuiautomation: 0xHRESULT", "acted", "act: ended with 0xCODE", "fail: WHAT"; exits non-zero
// after a "fail" line.
#include <windows.h>
// After windows.h, which they need.
#include <ole2.h>
#include <oleauto.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// UIAutomationCoreApi.h's client part, which mingw-w64's headers lack.
DECLARE_HANDLE(HUIANODE);
DECLARE_HANDLE(HUIAPATTERNOBJECT);
enum ConditionType { ConditionType_True = 0, ConditionType_Property = 2 };
enum TreeScope { TreeScope_Element = 1, TreeScope_Descendants = 4 };
enum AutomationElementMode { AutomationElementMode_Full = 1 };
struct UiaCondition {
  ConditionType type;
};
struct UiaCacheRequest {
  UiaCondition* view_condition;
  TreeScope scope;
  PROPERTYID* properties;
  int property_count;
  PATTERNID* patterns;
  int pattern_count;
  AutomationElementMode mode;
};
struct UiaFindParams {
  int max_depth;
  BOOL find_first;
  BOOL exclude_root;
  UiaCondition* condition;
};

struct Api {
  HRESULT(WINAPI* NodeFromHandle)(HWND, HUIANODE*);
  HRESULT(WINAPI* Find)
  (HUIANODE, UiaFindParams*, UiaCacheRequest*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**);
  HRESULT(WINAPI* NodeFromVariant)(VARIANT*, HUIANODE*);
  HRESULT(WINAPI* GetPropertyValue)(HUIANODE, PROPERTYID, VARIANT*);
  BOOL(WINAPI* NodeRelease)(HUIANODE);
  HRESULT(WINAPI* GetPatternProvider)(HUIANODE, PATTERNID, HUIAPATTERNOBJECT*);
  HRESULT(WINAPI* ValueSetValue)(HUIAPATTERNOBJECT, LPCWSTR);
  HRESULT(WINAPI* InvokeInvoke)(HUIAPATTERNOBJECT);
};

template <typename F>
void Resolve(HMODULE module, const char* name, F* function) {
  *function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

[[noreturn]] void Fail(const char* what, HRESULT hr = S_OK) {
  std::printf("fail: %s (0x%08lx)\n", what, static_cast<unsigned long>(hr));
  std::exit(1);
}

std::string Utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

struct Element {
  HUIANODE node;
  std::string id;
  std::string name;
  int type = 0;
  bool password = false;
  bool enabled = false;
  bool focusable = false;
};

std::string TextProperty(const Api& api, HUIANODE node, PROPERTYID property) {
  VARIANT v;
  VariantInit(&v);
  std::string text;
  if (SUCCEEDED(api.GetPropertyValue(node, property, &v)) && v.vt == VT_BSTR)
    text = Utf8(v.bstrVal);
  VariantClear(&v);
  return text;
}

int IntProperty(const Api& api, HUIANODE node, PROPERTYID property) {
  VARIANT v;
  VariantInit(&v);
  int value = -1;
  if (SUCCEEDED(api.GetPropertyValue(node, property, &v))) {
    if (v.vt == VT_I4)
      value = v.lVal;
    else if (v.vt == VT_BOOL)
      value = v.boolVal ? 1 : 0;
  }
  VariantClear(&v);
  return value;
}

// Every element below the window's, in tree order.
std::vector<Element> Descendants(const Api& api, HWND window) {
  HUIANODE root = nullptr;
  HRESULT hr = api.NodeFromHandle(window, &root);
  if (FAILED(hr) || !root)
    Fail("UiaNodeFromHandle", hr);
  UiaCondition all{ConditionType_True};
  UiaCacheRequest request{&all, TreeScope_Element,         nullptr, 0, nullptr,
                          0,    AutomationElementMode_Full};
  UiaFindParams params{-1, FALSE, TRUE, &all};
  SAFEARRAY* data = nullptr;
  SAFEARRAY* offsets = nullptr;
  SAFEARRAY* structures = nullptr;
  hr = api.Find(root, &params, &request, &data, &offsets, &structures);
  if (FAILED(hr) || !data)
    Fail("UiaFind", hr);
  // Rows of the requested data; each row's first column is the element's node.
  LONG first = 0;
  LONG last = -1;
  SafeArrayGetLBound(data, 1, &first);
  SafeArrayGetUBound(data, 1, &last);
  std::vector<Element> elements;
  for (LONG row = first; row <= last; ++row) {
    LONG index[2] = {row, 0};
    VARIANT v;
    VariantInit(&v);
    Element e;
    if (FAILED(SafeArrayGetElement(data, index, &v)) || FAILED(api.NodeFromVariant(&v, &e.node)))
      Fail("a found element's node");
    e.id = TextProperty(api, e.node, UIA_AutomationIdPropertyId);
    e.name = TextProperty(api, e.node, UIA_NamePropertyId);
    e.type = IntProperty(api, e.node, UIA_ControlTypePropertyId);
    e.password = IntProperty(api, e.node, UIA_IsPasswordPropertyId) == 1;
    e.enabled = IntProperty(api, e.node, UIA_IsEnabledPropertyId) == 1;
    e.focusable = IntProperty(api, e.node, UIA_IsKeyboardFocusablePropertyId) == 1;
    elements.push_back(e);
  }
  SafeArrayDestroy(data);
  if (offsets)
    SafeArrayDestroy(offsets);
  if (structures)
    SafeArrayDestroy(structures);
  return elements;
}

const Element& ByName(const std::vector<Element>& elements, const std::string& name) {
  for (const Element& e : elements)
    if (e.name == name)
      return e;
  Fail(("no element named " + name).c_str());
}

// Ends the process with the exception's code: a stub that raises one ends the act, not the
// client waiting for a debugger.
LONG WINAPI EndWithException(EXCEPTION_POINTERS* info) {
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

int Act(const Api& api, HWND window) {
  SetUnhandledExceptionFilter(EndWithException);
  std::vector<Element> elements = Descendants(api, window);
  HUIAPATTERNOBJECT value = nullptr;
  HRESULT hr =
      api.GetPatternProvider(ByName(elements, "Access token").node, UIA_ValuePatternId, &value);
  if (FAILED(hr) || !value)
    Fail("the token's value pattern", hr);
  hr = api.ValueSetValue(value, L"uia-token");
  if (FAILED(hr))
    Fail("ValuePattern_SetValue", hr);
  HUIAPATTERNOBJECT invoke = nullptr;
  hr = api.GetPatternProvider(ByName(elements, "Login").node, UIA_InvokePatternId, &invoke);
  if (FAILED(hr) || !invoke)
    Fail("Login's invoke pattern", hr);
  hr = api.InvokeInvoke(invoke);
  if (FAILED(hr))
    Fail("InvokePattern_Invoke", hr);
  std::printf("acted\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2)
    Fail("usage: uia_client HWND [act]");
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(argv[1], nullptr, 10)));
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr))
    Fail("CoInitializeEx", hr);
  HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
  if (!module)
    Fail("uiautomationcore.dll");
  Api api{};
  Resolve(module, "UiaNodeFromHandle", &api.NodeFromHandle);
  Resolve(module, "UiaFind", &api.Find);
  Resolve(module, "UiaHUiaNodeFromVariant", &api.NodeFromVariant);
  Resolve(module, "UiaGetPropertyValue", &api.GetPropertyValue);
  Resolve(module, "UiaNodeRelease", &api.NodeRelease);
  Resolve(module, "UiaGetPatternProvider", &api.GetPatternProvider);
  Resolve(module, "ValuePattern_SetValue", &api.ValueSetValue);
  Resolve(module, "InvokePattern_Invoke", &api.InvokeInvoke);
  if (!api.NodeFromHandle || !api.Find || !api.NodeFromVariant || !api.GetPropertyValue)
    Fail("the core client functions");

  if (argc >= 3 && std::string(argv[2]) == "act") {
    if (!api.GetPatternProvider || !api.ValueSetValue || !api.InvokeInvoke)
      Fail("the pattern functions");
    return Act(api, window);
  }

  for (const Element& e : Descendants(api, window)) {
    std::printf("element id=%s name=%s type=%d password=%d enabled=%d focusable=%d\n", e.id.c_str(),
                e.name.c_str(), e.type, e.password, e.enabled, e.focusable);
  }

  // The COM client, CUIAutomation.
  static const CLSID kCUIAutomation = {
      0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
  IUnknown* automation = nullptr;
  hr = CoCreateInstance(kCUIAutomation, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                        reinterpret_cast<void**>(&automation));
  std::printf("cuiautomation: 0x%08lx\n", static_cast<unsigned long>(hr));
  if (automation)
    automation->Release();

  // Acting, in a process of its own.
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(exe) + L"\" " +
                         std::to_wstring(reinterpret_cast<uintptr_t>(window)) + L" act";
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    Fail("starting the act");
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("act: ended with 0x%08lx\n", static_cast<unsigned long>(code));
  return 0;
}
