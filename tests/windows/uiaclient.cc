/*
 * Loads UI Automation's core client functions from uiautomationcore.dll at run time and uses them
 * to list, describe and act on the elements under a window. Load resolves the exports once into a
 * shared, process-wide Api table, and every other Client method reads that table through api_, so
 * Load must succeed first. Descendants turns one UiaFind result into Elements that each own a node
 * handle, and Release gives those handles back. SetValue and Invoke call pattern exports that Load
 * does not check, so HasPatternFunctions should be true before either is called.
 */
#include "uiaclient.h"

#include <windows.h>
// After windows.h, which they need.
#include <ole2.h>
#include <oleauto.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace uia_client {

namespace {

// UIAutomationCoreApi.h's client part, which mingw-w64's headers lack.
DECLARE_HANDLE(HUIANODE);
// The structs below are handed to the DLL by pointer, so their field order and types must keep the
// platform's layout.
DECLARE_HANDLE(HUIAPATTERNOBJECT);
enum ConditionType { ConditionType_True = 0 };
enum TreeScope { TreeScope_Element = 1 };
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

// With a null module every pointer comes out null, which is how a failed LoadLibraryW shows up in
// Load's checks. The cast passes through void* to turn GetProcAddress's result into F.
template <typename F>
void Resolve(HMODULE module, const char* name, F* function) {
  *function =
      module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

std::string Utf8(const wchar_t* text) {
  // With a length of -1 the count includes the terminator: "ab" gives 3, so the string gets 2
  // bytes and the second call writes the third into the string's own terminator slot. An empty
  // text gives 1 and a failure gives 0, and both return an empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1)
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string Hex(HRESULT hr) {
  // "0x" plus eight hex digits plus the terminator is 11 characters, which fits in 16.
  char text[16];
  wsprintfA(text, "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

}  // namespace

struct Client::Api {
  HRESULT(WINAPI* NodeFromHandle)(HWND, HUIANODE*);
  HRESULT(WINAPI* Find)
  (HUIANODE, UiaFindParams*, UiaCacheRequest*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**);
  HRESULT(WINAPI* NodeFromVariant)(VARIANT*, HUIANODE*);
  HRESULT(WINAPI* GetPropertyValue)(HUIANODE, PROPERTYID, VARIANT*);
  BOOL(WINAPI* NodeRelease)(HUIANODE);
  HRESULT(WINAPI* GetPatternProvider)(HUIANODE, PATTERNID, HUIAPATTERNOBJECT*);
  HRESULT(WINAPI* ValueSetValue)(HUIAPATTERNOBJECT, LPCWSTR);
  HRESULT(WINAPI* InvokeInvoke)(HUIAPATTERNOBJECT);
  BOOL(WINAPI* PatternRelease)(HUIAPATTERNOBJECT);

  // Gives an empty string when the read fails or the value is not a BSTR. VariantClear frees the
  // BSTR in every case.
  std::string Text(HUIANODE node, PROPERTYID property) const {
    VARIANT v;
    VariantInit(&v);
    std::string text;
    if (SUCCEEDED(GetPropertyValue(node, property, &v)) && v.vt == VT_BSTR)
      text = Utf8(v.bstrVal);
    VariantClear(&v);
    return text;
  }
  // Gives -1 when the read fails or the value is neither VT_I4 nor VT_BOOL. VARIANT_TRUE is -1, so
  // it is mapped to 1 here, and callers test for == 1, which also turns -1 into false.
  int Int(HUIANODE node, PROPERTYID property) const {
    VARIANT v;
    VariantInit(&v);
    int value = -1;
    if (SUCCEEDED(GetPropertyValue(node, property, &v))) {
      if (v.vt == VT_I4)
        value = v.lVal;
      else if (v.vt == VT_BOOL)
        value = v.boolVal ? 1 : 0;
    }
    VariantClear(&v);
    return value;
  }
};

// Booleans go through std::to_string, so they print as 0 or 1.
std::string Describe(const Element& e) {
  return "element id=" + e.id + " name=" + e.name + " type=" + std::to_string(e.type) +
         " password=" + std::to_string(e.password) + " enabled=" + std::to_string(e.enabled) +
         " focusable=" + std::to_string(e.focusable);
}

bool Client::Load(std::string* error) {
  // This is a function-local static, so the DLL is loaded and resolved once per process and is
  // never freed. Every Client shares the table.
  static const Api api = [] {
    Api a{};
    HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    Resolve(module, "UiaNodeFromHandle", &a.NodeFromHandle);
    Resolve(module, "UiaFind", &a.Find);
    Resolve(module, "UiaHUiaNodeFromVariant", &a.NodeFromVariant);
    Resolve(module, "UiaGetPropertyValue", &a.GetPropertyValue);
    Resolve(module, "UiaNodeRelease", &a.NodeRelease);
    Resolve(module, "UiaGetPatternProvider", &a.GetPatternProvider);
    Resolve(module, "ValuePattern_SetValue", &a.ValueSetValue);
    Resolve(module, "InvokePattern_Invoke", &a.InvokeInvoke);
    Resolve(module, "UiaPatternRelease", &a.PatternRelease);
    return a;
  }();
  // Only the five functions that reading needs are required. The pattern functions may still be
  // null, and HasPatternFunctions reports that.
  if (!api.NodeFromHandle || !api.Find || !api.NodeFromVariant || !api.GetPropertyValue ||
      !api.NodeRelease) {
    *error = "uiautomationcore.dll lacks the client functions";
    return false;
  }
  api_ = &api;
  return true;
}

bool Client::Descendants(void* window, std::vector<Element>* elements, std::string* error) {
  HUIANODE root = nullptr;
  HRESULT hr = api_->NodeFromHandle(static_cast<HWND>(window), &root);
  if (FAILED(hr) || !root) {
    *error = "UiaNodeFromHandle: " + Hex(hr);
    return false;
  }
  UiaCondition all{ConditionType_True};
  UiaCacheRequest request{&all, TreeScope_Element,         nullptr, 0, nullptr,
                          0,    AutomationElementMode_Full};
  // A max_depth of -1 with find_first FALSE and exclude_root TRUE asks for every element below the
  // root, not the root itself. The cache request uses the True condition, so nothing is filtered
  // out.
  UiaFindParams params{-1, FALSE, TRUE, &all};
  SAFEARRAY* data = nullptr;
  SAFEARRAY* offsets = nullptr;
  SAFEARRAY* structures = nullptr;
  hr = api_->Find(root, &params, &request, &data, &offsets, &structures);
  // The root is released straight after the search. The found elements get nodes of their own from
  // the result's variants.
  api_->NodeRelease(root);
  if (FAILED(hr) || !data) {
    *error = "UiaFind: " + Hex(hr);
    return false;
  }
  // Rows of the requested data; each row's first column is the element's node.
  LONG first = 0;
  // If the bound calls fail, first 0 and last -1 make the loop run zero times.
  LONG last = -1;
  SafeArrayGetLBound(data, 1, &first);
  SafeArrayGetUBound(data, 1, &last);
  bool ok = true;
  // Elements are appended to whatever the vector already holds. If this stops early, the nodes
  // pushed so far stay in it and still need Release.
  for (LONG row = first; row <= last && ok; ++row) {
    LONG index[2] = {row, 0};
    VARIANT v;
    VariantInit(&v);
    HUIANODE node = nullptr;
    if (FAILED(SafeArrayGetElement(data, index, &v)) || FAILED(api_->NodeFromVariant(&v, &node))) {
      *error = "a found element without its node";
      ok = false;
      break;
    }
    Element e;
    e.node = node;
    e.id = api_->Text(node, UIA_AutomationIdPropertyId);
    e.name = api_->Text(node, UIA_NamePropertyId);
    e.type = api_->Int(node, UIA_ControlTypePropertyId);
    e.password = api_->Int(node, UIA_IsPasswordPropertyId) == 1;
    e.enabled = api_->Int(node, UIA_IsEnabledPropertyId) == 1;
    e.focusable = api_->Int(node, UIA_IsKeyboardFocusablePropertyId) == 1;
    elements->push_back(e);
  }
  SafeArrayDestroy(data);
  if (offsets)
    SafeArrayDestroy(offsets);
  if (structures)
    SafeArrayDestroy(structures);
  return ok;
}

// Clearing the vector means a second call releases nothing twice.
void Client::Release(std::vector<Element>* elements) {
  for (Element& e : *elements)
    api_->NodeRelease(static_cast<HUIANODE>(e.node));
  elements->clear();
}

bool Client::HasPatternFunctions() const {
  return api_->GetPatternProvider && api_->ValueSetValue && api_->InvokeInvoke &&
         api_->PatternRelease;
}

void Client::ProbePatternFunctions() {
  HUIAPATTERNOBJECT pattern = nullptr;
  // Only the call itself matters here, since its result and pattern are ignored.
  api_->GetPatternProvider(nullptr, UIA_ValuePatternId, &pattern);
}

// Returns false when the node has no Value pattern or setting fails. The pattern object is
// released either way once it exists.
bool Client::SetValue(const Element& element, const wchar_t* text) {
  HUIAPATTERNOBJECT pattern = nullptr;
  if (FAILED(api_->GetPatternProvider(static_cast<HUIANODE>(element.node), UIA_ValuePatternId,
                                      &pattern)) ||
      !pattern)
    return false;
  bool ok = SUCCEEDED(api_->ValueSetValue(pattern, text));
  api_->PatternRelease(pattern);
  return ok;
}

// Works like SetValue, but with the Invoke pattern.
bool Client::Invoke(const Element& element) {
  HUIAPATTERNOBJECT pattern = nullptr;
  if (FAILED(api_->GetPatternProvider(static_cast<HUIANODE>(element.node), UIA_InvokePatternId,
                                      &pattern)) ||
      !pattern)
    return false;
  bool ok = SUCCEEDED(api_->InvokeInvoke(pattern));
  api_->PatternRelease(pattern);
  return ok;
}

}  // namespace uia_client
