/*
 * Exposes a window's toolkit controls to Windows UI Automation, and to MSAA clients through
 * MsaaPeer. It builds one fragment-root provider under the window's own HWND provider and one COM
 * provider per exposed control, created through the AccessibleTree's peers. Clients may call
 * providers from any thread, so each query is carried to the window's thread: CallOnThread
 * registers a stack PendingCall in a process-wide set and sends its address to a hidden
 * message-only window, whose procedure runs only addresses found in that set. The tree's change
 * callbacks become UI Automation events only while clients listen, and Detach cuts every provider
 * off from the controls before the bridge goes away.
 */
#include "ui/win32accessibilitybridge.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "base/logging.h"
#include "base/utfconvert.h"
#include "ui/control.h"
#include "ui/paintmanager.h"
#include "ui/richedit.h"

// After the toolkit's headers, so that windows.h's macros (DrawText, LoadImage ...) leave their
// names alone. uiautomation.h itself is left out: mingw-w64's copy does not compile as C++.
#include <windows.h>
// After windows.h, which they need.
#include <ole2.h>
#include <oleacc.h>
#include <oleauto.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include "ui/win32uiapatterns.h"

namespace ui {

namespace {

// Result codes given back to clients: the element is gone, it cannot act now, or the operation is
// refused.
constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);  // UIA_E_...
constexpr HRESULT kElementNotEnabled = static_cast<HRESULT>(0x80040200);
constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509);
// OnGetObject answers a request with this object id by handing over the root provider.
constexpr LONG kRootObjectId = -25;  // UiaRootObjectId
// Heads every runtime id handed out, followed by the provider's own number, so UI Automation puts
// the host window's id in front.
constexpr int kAppendRuntimeId = 3;  // UiaAppendRuntimeId

// Control types.
constexpr int kButtonControlType = 50000;
constexpr int kCheckBoxControlType = 50002;
constexpr int kComboBoxControlType = 50003;
constexpr int kEditControlType = 50004;
constexpr int kListItemControlType = 50007;
constexpr int kListControlType = 50008;
constexpr int kRadioButtonControlType = 50013;
constexpr int kTabControlType = 50018;
constexpr int kTabItemControlType = 50019;
constexpr int kTextControlType = 50020;
constexpr int kWindowControlType = 50032;
constexpr int kPaneControlType = 50033;

// Events.
constexpr int kFocusChangedEvent = 20005;  // UIA_AutomationFocusChangedEventId
constexpr int kLiveRegionChangedEvent = 20024;
// The change kind passed to RaiseStructureChangedEvent by OnChildAdded and OnChildRemoved.
enum StructureChange { kChildAdded = 0, kChildRemoved = 1 };

// LiveSetting values.
constexpr int kPolite = 1;
// GetPropertyValue gives kAssertive to alerts and kPolite to notifications.
constexpr int kAssertive = 2;

// Our own messages to the bridge's message window.
constexpr UINT kRunCallMessage = WM_APP + 1;
// Posted rather than sent, with no payload: the procedure finds the bridge through the window's
// GWLP_USERDATA.
constexpr UINT kRunActionsMessage = WM_APP + 2;
// Registered once per process by CreateMessageWindow and shared by every bridge.
constexpr wchar_t kMessageWindowClass[] = L"QuillorUiaBridge";

// UI Automation's functions, looked up in uiautomationcore.dll (mingw-w64 has no import
// library for it); a missing one is skipped. Wine 8 exports several of them as stubs that end the
// process when called (UiaRaiseStructureChangedEvent among them): events are raised only while
// UiaClientsAreListening says so, which Wine 8 never does.
struct UiaApi {
  // Each pointer is null when the library or that export is missing, and every caller checks it
  // before calling.
  LRESULT(WINAPI* ReturnRawElementProvider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
  HRESULT(WINAPI* HostProviderFromHwnd)(HWND, IRawElementProviderSimple**);
  BOOL(WINAPI* ClientsAreListening)();
  HRESULT(WINAPI* RaiseAutomationEvent)(IRawElementProviderSimple*, EVENTID);
  HRESULT(WINAPI* RaiseAutomationPropertyChangedEvent)
  (IRawElementProviderSimple*, PROPERTYID, VARIANT, VARIANT);
  HRESULT(WINAPI* RaiseStructureChangedEvent)(IRawElementProviderSimple*, int, int*, int);
  HRESULT(WINAPI* DisconnectProvider)(IRawElementProviderSimple*);
};

// A null module resolves to null. The detour through void* turns GetProcAddress's generic pointer
// into the typed one.
template <typename F>
void Resolve(HMODULE module, const char* name, F* function) {
  *function =
      module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// Built once, on first use, by a function-local static. The library is never freed, so the
// resolved pointers stay valid for the life of the process.
const UiaApi& Uia() {
  static const UiaApi api = [] {
    UiaApi a{};
    HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    LOG_IF(WARNING, !module) << "UI Automation is not available";
    Resolve(module, "UiaReturnRawElementProvider", &a.ReturnRawElementProvider);
    Resolve(module, "UiaHostProviderFromHwnd", &a.HostProviderFromHwnd);
    Resolve(module, "UiaClientsAreListening", &a.ClientsAreListening);
    Resolve(module, "UiaRaiseAutomationEvent", &a.RaiseAutomationEvent);
    Resolve(module, "UiaRaiseAutomationPropertyChangedEvent",
            &a.RaiseAutomationPropertyChangedEvent);
    Resolve(module, "UiaRaiseStructureChangedEvent", &a.RaiseStructureChangedEvent);
    Resolve(module, "UiaDisconnectProvider", &a.DisconnectProvider);
    return a;
  }();
  return api;
}

// False when the export is missing. Every Raise call in this file runs only when this is true.
bool ClientsListen() { return Uia().ClientsAreListening && Uia().ClientsAreListening(); }

// Roles with no closer match, and any value outside the switch, are reported as a pane.
int ControlTypeFor(AccessibleRole role) {
  using R = AccessibleRole;
  switch (role) {
    case R::kNone:
    case R::kPanel:
    case R::kScrollPane:
      return kPaneControlType;
    case R::kLabel:
    case R::kNotification:
      return kTextControlType;
    case R::kPushButton:
    case R::kToggleButton:
      return kButtonControlType;
    case R::kRadioButton:
      return kRadioButtonControlType;
    case R::kCheckBox:
      return kCheckBoxControlType;
    case R::kText:
    case R::kPasswordText:
      return kEditControlType;
    case R::kComboBox:
      return kComboBoxControlType;
    case R::kList:
      return kListControlType;
    case R::kListItem:
      return kListItemControlType;
    case R::kPageTabList:
      return kTabControlType;
    case R::kPageTab:
      return kTabItemControlType;
    case R::kDialog:
    case R::kAlert:
      return kWindowControlType;
  }
  return kPaneControlType;
}

// Both QueryInterface and GetPatternProvider decide through this table. A toggle button, for
// example, is a button by type but offers Toggle, not Invoke.
bool SupportsPattern(AccessibleRole role, PATTERNID pattern) {
  using R = AccessibleRole;
  switch (pattern) {
    case UIA_InvokePatternId:
      return role == R::kPushButton;
    case UIA_TogglePatternId:
      return role == R::kCheckBox || role == R::kToggleButton;
    case UIA_SelectionItemPatternId:
      return role == R::kRadioButton || role == R::kListItem || role == R::kPageTab;
    case UIA_SelectionPatternId:
      return role == R::kList || role == R::kPageTabList;
    case UIA_ValuePatternId:
      return role == R::kText || role == R::kPasswordText;
    case UIA_ExpandCollapsePatternId:
      return role == R::kComboBox;
    default:
      return false;
  }
}

// VARIANT_TRUE is all bits set, not 1, which is why the flag is spelled out.
VARIANT BoolVariant(bool value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT IntVariant(int value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Empty text gives an empty variant: the property is not supported, UI Automation's default.
VARIANT TextVariant(std::string_view utf8) {
  VARIANT v;
  VariantInit(&v);
  if (!utf8.empty()) {
    v.vt = VT_BSTR;
    // The variant owns the BSTR. GetPropertyValue hands it to the client, and the bridge's own
    // event code clears it after use.
    v.bstrVal = Bstr(utf8);
  }
  return v;
}

// ---- Calls made on the window's thread.

// A call waiting for the window's thread. Only calls listed here run: the message window takes
// no pointer that another thread (or process) made up.
struct PendingCall {
  // Runs on the window's thread. `result` starts as the "gone" value, so a call that is never run
  // reports that.
  std::function<HRESULT()> run;
  HRESULT result;
};

// The calls waiting, for every bridge of the process. Never destroyed: UI Automation's threads
// may call a provider until the process is gone, after static objects have been destroyed.
struct PendingCalls {
  // Guards `calls`. It is held only to add or remove entries, never while a call runs.
  std::mutex lock;
  // Addresses of PendingCall objects on the stacks of threads that are waiting. Being in the set
  // is what lets the message window treat an lparam as one.
  std::set<PendingCall*> calls;
};

PendingCalls& Pending() {
  static PendingCalls* pending = new PendingCalls;
  return *pending;
}

// When the window never runs the call, the client gets kElementNotAvailable.
HRESULT CallOnWindowThread(HWND message_window, DWORD thread, std::function<HRESULT()> call) {
  return Win32AccessibilityBridge::CallOnThread(message_window, thread, std::move(call),
                                                kElementNotAvailable);
}

// The erase under the lock both checks that the address is a waiting call and removes it, so each
// call runs at most once. The call itself then runs outside the lock, so other threads can
// register meanwhile.
LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunCallMessage) {
    auto* pending = reinterpret_cast<PendingCall*>(lparam);
    {
      std::lock_guard lock(Pending().lock);
      if (!Pending().calls.erase(pending))
        return 0;
    }
    pending->result = pending->run();
    return 1;
  }
  // USERDATA is set by the constructor and cleared by Detach, so a post that arrives after Detach
  // finds no bridge and does nothing.
  if (message == kRunActionsMessage) {
    if (auto* bridge =
            reinterpret_cast<Win32AccessibilityBridge*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
      bridge->RunPostedActions();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// HWND_MESSAGE makes a message-only window that is never shown. It belongs to the creating thread,
// which is where sent and posted messages then run. If registration failed once, every later
// bridge gets no window.
HWND CreateMessageWindow() {
  static const bool registered = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = MessageWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kMessageWindowClass;
    return RegisterClassExW(&window_class) != 0;
  }();
  if (!registered)
    return nullptr;
  return CreateWindowExW(0, kMessageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// The reference counting the providers share; the last Release may come from any thread.
class RefCounted {
 protected:
  // The count starts at 1, so whoever calls new holds the first reference. The interlocked
  // operations keep the count right when clients on other threads add and release, and the last
  // release deletes through the virtual destructor.
  ULONG AddRefImpl() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG ReleaseImpl() {
    ULONG left = static_cast<ULONG>(InterlockedDecrement(&refs_));
    if (left == 0)
      delete this;
    return left;
  }
  virtual ~RefCounted() = default;

 private:
  LONG refs_ = 1;
};

// Adds the reference the caller will own, as COM out-parameters require. A null object gives null
// with S_OK, meaning no element.
template <typename Interface>
HRESULT Hand(Interface* object, Interface** out) {
  *out = object;
  if (object)
    object->AddRef();
  return S_OK;
}

}  // namespace

// The explicit length keeps any embedded NULs. The caller owns the result and frees it with
// SysFreeString or VariantClear.
wchar_t* Bstr(std::string_view utf8) {
  std::u16string wide = base::UTF8ToUTF16(utf8);
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                           static_cast<UINT>(wide.size()));
}

// ---- The window's content: the fragment root below the window's own HWND provider.

class UiaRootProvider final : public IRawElementProviderSimple,
                              public IRawElementProviderFragment,
                              public IRawElementProviderFragmentRoot,
                              private RefCounted {
 public:
  // The constructing thread is taken as the window's thread, and every marshalled call goes there.
  UiaRootProvider(Win32AccessibilityBridge* bridge, HWND window, HWND message_window)
      : bridge_(bridge),
        window_(window),
        message_window_(message_window),
        thread_(GetCurrentThreadId()) {}

  // The window's thread.
  void Disconnect() { bridge_ = nullptr; }

  // IUnknown
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }
  // Every interface handed out gets its own reference; an unknown one leaves *out null and gives
  // E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IRawElementProviderSimple)
      *out = static_cast<IRawElementProviderSimple*>(this);
    else if (iid == IID_IRawElementProviderFragment)
      *out = static_cast<IRawElementProviderFragment*>(this);
    else if (iid == IID_IRawElementProviderFragmentRoot)
      *out = static_cast<IRawElementProviderFragmentRoot*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // IRawElementProviderSimple: the window's HWND provider gives its name, type and place.
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override {
    if (!options)
      return E_POINTER;
    *options = ProviderOptions_ServerSideProvider;
    return S_OK;
  }
  // The root offers no control patterns; null with S_OK tells UI Automation so.
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID, VARIANT* out) override {
    if (!out)
      return E_POINTER;
    VariantInit(out);
    return S_OK;
  }
  // Links this fragment root into the window's own element. UiaHostProviderFromHwnd is called on
  // the window's thread, and a missing export answers null with S_OK.
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return OnWindowThread([this, out](Win32AccessibilityBridge*) {
      return Uia().HostProviderFromHwnd ? Uia().HostProviderFromHwnd(window_, out) : S_OK;
    });
  }

  // IRawElementProviderFragment: the HWND provider answers for the window's place among
  // windows, its runtime id and rectangle.
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                     IRawElementProviderFragment** out) override;
  // Null runtime id, empty rectangle and a no-op SetFocus below all leave these answers to the
  // host window's provider.
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override {
    if (!out)
      return E_POINTER;
    *out = UiaRect{};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetFocus() override { return S_OK; }
  // The root is its own fragment root; Hand adds the caller's reference.
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
    if (!out)
      return E_POINTER;
    return Hand<IRawElementProviderFragmentRoot>(this, out);
  }

  // IRawElementProviderFragmentRoot
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                     IRawElementProviderFragment** out) override;
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override;

 private:
  // `f` is captured by reference: CallOnThread either runs it directly or waits in SendMessage, so
  // it never outlives this frame. bridge_ is read only on the window's thread, so a Disconnect
  // there is seen by every later call.
  template <typename F>
  HRESULT OnWindowThread(F f) {
    return CallOnWindowThread(message_window_, thread_, [this, &f]() -> HRESULT {
      return bridge_ ? f(bridge_) : kElementNotAvailable;
    });
  }

  // Null once Disconnect has run; every call then answers kElementNotAvailable.
  Win32AccessibilityBridge* bridge_;  // the window's thread only
  const HWND window_;
  const HWND message_window_;
  const DWORD thread_;
};

// ---- One exposed control.

class UiaControlProvider final : public IRawElementProviderSimple,
                                 public IRawElementProviderFragment,
                                 public IInvokeProvider,
                                 public IValueProvider,
                                 public IToggleProvider,
                                 public ISelectionProvider,
                                 public ISelectionItemProvider,
                                 public IExpandCollapseProvider,
                                 private RefCounted {
 public:
  // The role is read once, here, so the patterns offered stay those of the role at creation.
  // runtime_id comes from the bridge's NextRuntimeId.
  UiaControlProvider(Win32AccessibilityBridge* bridge, CControlUI* control, HWND message_window,
                     int runtime_id)
      : bridge_(bridge),
        control_(control),
        role_(control->GetAccessibleRole()),
        message_window_(message_window),
        thread_(GetCurrentThreadId()),
        runtime_id_(runtime_id) {}

  // The window's thread.
  void Disconnect() {
    // Clients may keep the object alive after this, but every query then answers
    // kElementNotAvailable instead of touching the control.
    bridge_ = nullptr;
    control_ = nullptr;
  }
  int runtime_id() const { return runtime_id_; }
  AccessibleRole role() const { return role_; }

  // IUnknown
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }
  // Pattern interfaces are given only when the role supports them, so a checkbox's provider
  // refuses IInvokeProvider with E_NOINTERFACE.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IRawElementProviderSimple)
      *out = static_cast<IRawElementProviderSimple*>(this);
    else if (iid == IID_IRawElementProviderFragment)
      *out = static_cast<IRawElementProviderFragment*>(this);
    else if (iid == __uuidof(IInvokeProvider) && SupportsPattern(role_, UIA_InvokePatternId))
      *out = static_cast<IInvokeProvider*>(this);
    else if (iid == __uuidof(IValueProvider) && SupportsPattern(role_, UIA_ValuePatternId))
      *out = static_cast<IValueProvider*>(this);
    else if (iid == __uuidof(IToggleProvider) && SupportsPattern(role_, UIA_TogglePatternId))
      *out = static_cast<IToggleProvider*>(this);
    else if (iid == __uuidof(ISelectionProvider) && SupportsPattern(role_, UIA_SelectionPatternId))
      *out = static_cast<ISelectionProvider*>(this);
    else if (iid == __uuidof(ISelectionItemProvider) &&
             SupportsPattern(role_, UIA_SelectionItemPatternId))
      *out = static_cast<ISelectionItemProvider*>(this);
    else if (iid == __uuidof(IExpandCollapseProvider) &&
             SupportsPattern(role_, UIA_ExpandCollapsePatternId))
      *out = static_cast<IExpandCollapseProvider*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override {
    if (!options)
      return E_POINTER;
    *options = ProviderOptions_ServerSideProvider;
    return S_OK;
  }
  // An unsupported pattern answers null with S_OK, which UI Automation reads as "not offered".
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (!SupportsPattern(role_, pattern))
      return S_OK;
    // The pattern interfaces are this object's own; any of them stands for it.
    return QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override;
  // Controls have no window of their own: they are fragments of the root, so there is no host
  // provider.
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return S_OK;
  }

  // IRawElementProviderFragment
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                     IRawElementProviderFragment** out) override;
  // Built without the window's thread from the constant id, so it still answers after Disconnect.
  // An id of 7 gives {kAppendRuntimeId, 7}.
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
    if (!out)
      return E_POINTER;
    *out = SafeArrayCreateVector(VT_I4, 0, 2);
    if (!*out)
      return E_OUTOFMEMORY;
    int id[] = {kAppendRuntimeId, runtime_id_};
    for (LONG i = 0; i < 2; ++i)
      SafeArrayPutElement(*out, &i, &id[i]);
    return S_OK;
  }
  // A hidden control keeps the all-zero rectangle. A visible one is converted to screen space and
  // given as left, top, width and height.
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override {
    if (!out)
      return E_POINTER;
    *out = UiaRect{};
    return OnWindowThread([out](Win32AccessibilityBridge* bridge, CControlUI* control) {
      if (control->IsVisible()) {
        Rect rc = bridge->ScreenRect(control);
        *out = UiaRect{static_cast<double>(rc.left), static_cast<double>(rc.top),
                       static_cast<double>(rc.width()), static_cast<double>(rc.height())};
      }
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return S_OK;
  }
  // A control that cannot act now, or is not focusable, refuses with kElementNotEnabled. Otherwise
  // the paint manager moves focus as the keyboard would.
  HRESULT STDMETHODCALLTYPE SetFocus() override {
    return OnWindowThread([](Win32AccessibilityBridge*, CControlUI* control) {
      if (!AccessibleTree::CanAct(control) ||
          !(control->GetAccessibleStates() & kAccessibleFocusable))
        return kElementNotEnabled;
      control->GetManager()->FocusByKeyboard(control);
      return S_OK;
    });
  }
  // ProviderFor(nullptr) is the root. QueryInterface adds the reference the caller will own.
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return OnWindowThread([out](Win32AccessibilityBridge* bridge, CControlUI*) {
      IRawElementProviderSimple* root = bridge->ProviderFor(nullptr);
      return root ? root->QueryInterface(IID_IRawElementProviderFragmentRoot,
                                         reinterpret_cast<void**>(out))
                  : kElementNotAvailable;
    });
  }

  // IInvokeProvider: the click comes once the call has returned (UI Automation's rule), so that
  // whatever it opens does not hold the client.
  HRESULT STDMETHODCALLTYPE Invoke() override {
    return OnWindowThread([](Win32AccessibilityBridge* bridge, CControlUI* control) {
      // A control with no accessible action refuses.
      if (!AccessibleTree::CanAct(control) || control->GetAccessibleAction().empty())
        return kElementNotEnabled;
      // Queues the click; RunPostedActions performs it from the message loop after this call has
      // returned.
      bridge->PostAction(control);
      return S_OK;
    });
  }

  // IValueProvider
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override {
    // A null string is refused before any work is done.
    if (!value)
      return E_INVALIDARG;
    // Converted on the client's thread; `text` is captured by reference because the call waits
    // until the lambda has run.
    std::string text = base::UTF16ToUTF8(reinterpret_cast<const char16_t*>(value));
    return OnWindowThread([&text](Win32AccessibilityBridge*, CControlUI* control) {
      // ReplaceEditText failing, for example on a non-edit or read-only control, is reported as
      // kElementNotEnabled.
      return AccessibleTree::ReplaceEditText(control, text) ? S_OK : kElementNotEnabled;
    });
  }
  // A control with no edit gives an empty BSTR rather than null.
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return OnWindowThread([out](Win32AccessibilityBridge*, CControlUI* control) {
      CRichEditUI* edit = AccessibleTree::EditOf(control);
      // A masked edit's text is one '*' a character: only its length is known.
      *out = Bstr(edit ? edit->GetAccessibleText() : std::string());
      return S_OK;
    });
  }
  // A control counts as read-only whenever the editable flag is clear.
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
    if (!out)
      return E_POINTER;
    return OnWindowThread([out](Win32AccessibilityBridge*, CControlUI* control) {
      *out = !(control->GetAccessibleStates() & kAccessibleEditable);
      return S_OK;
    });
  }

  // IToggleProvider
  HRESULT STDMETHODCALLTYPE Toggle() override { return Act(); }
  // Only on and off are reported; there is no indeterminate state.
  HRESULT STDMETHODCALLTYPE get_ToggleState(ToggleState* out) override {
    if (!out)
      return E_POINTER;
    return OnWindowThread([out](Win32AccessibilityBridge*, CControlUI* control) {
      *out = control->GetAccessibleStates() & kAccessibleChecked ? ToggleState_On : ToggleState_Off;
      return S_OK;
    });
  }

  // ISelectionProvider: one item at a time.
  HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** out) override;
  // Selection containers here hold one selected item at most.
  HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* out) override {
    if (!out)
      return E_POINTER;
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* out) override {
    if (!out)
      return E_POINTER;
    *out = role_ == AccessibleRole::kPageTabList;  // a tab layout always shows a page
    return S_OK;
  }

  // ISelectionItemProvider
  HRESULT STDMETHODCALLTYPE Select() override {
    // A page tab succeeds only if it is already the selected page; otherwise kInvalidOperation.
    if (role_ == AccessibleRole::kPageTab) {
      // The program turns its pages as its flow goes; a client may read them, not skip ahead.
      return OnWindowThread([](Win32AccessibilityBridge*, CControlUI* control) {
        return IsSelectedState(control->GetAccessibleStates()) ? S_OK : kInvalidOperation;
      });
    }
    // An item that is already selected succeeds without acting, so a repeated Select never clicks
    // twice. Any other item gets the same action a user's click would.
    return OnWindowThread([](Win32AccessibilityBridge*, CControlUI* control) {
      if (IsSelectedState(control->GetAccessibleStates()))
        return S_OK;
      return control->GetManager()->DoAccessibleAction(control) ? S_OK : kElementNotEnabled;
    });
  }
  HRESULT STDMETHODCALLTYPE AddToSelection() override {
    // Only one item is selected at a time: adding one more is selecting the one there.
    return OnWindowThread([](Win32AccessibilityBridge*, CControlUI* control) {
      return IsSelectedState(control->GetAccessibleStates()) ? S_OK : kInvalidOperation;
    });
  }
  // The selected item cannot be removed, since that would leave nothing selected. Removing an
  // unselected item is a no-op that succeeds.
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override {
    return OnWindowThread([](Win32AccessibilityBridge*, CControlUI* control) {
      return IsSelectedState(control->GetAccessibleStates()) ? kInvalidOperation : S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* out) override {
    if (!out)
      return E_POINTER;
    return OnWindowThread([out](Win32AccessibilityBridge*, CControlUI* control) {
      *out = IsSelectedState(control->GetAccessibleStates());
      return S_OK;
    });
  }
  // Walks up the exposed ancestors to the first one with the Selection pattern. With none, the
  // answer is null with S_OK.
  HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return OnWindowThread([out](Win32AccessibilityBridge* bridge, CControlUI* control) {
      // The list or tab layout around the item; an option group has no element of its own.
      for (CControlUI* c = bridge->tree().ExposedParent(control); c;
           c = bridge->tree().ExposedParent(c)) {
        if (SupportsPattern(c->GetAccessibleRole(), UIA_SelectionPatternId))
          return Hand(bridge->ProviderFor(c), out);
      }
      return S_OK;
    });
  }

  // IExpandCollapseProvider: a drop-down opens and closes as a click on it does.
  HRESULT STDMETHODCALLTYPE Expand() override { return ActUnless(kAccessibleExpanded, true); }
  // Through ActUnless: Expand on a closed drop-down (flag clear, wanted true) clicks it, while
  // Expand on an open one returns S_OK without acting.
  HRESULT STDMETHODCALLTYPE Collapse() override { return ActUnless(kAccessibleExpanded, false); }
  // Only the expanded and collapsed states are reported.
  HRESULT STDMETHODCALLTYPE get_ExpandCollapseState(ExpandCollapseState* out) override {
    if (!out)
      return E_POINTER;
    return OnWindowThread([out](Win32AccessibilityBridge*, CControlUI* control) {
      *out = control->GetAccessibleStates() & kAccessibleExpanded ? ExpandCollapseState_Expanded
                                                                  : ExpandCollapseState_Collapsed;
      return S_OK;
    });
  }

 private:
  // Runs `f(bridge, control)` on the window's thread while the control is there.
  template <typename F>
  HRESULT OnWindowThread(F f) {
    // A control whose bridge has no paint manager any more also counts as gone.
    return CallOnWindowThread(message_window_, thread_, [this, &f]() -> HRESULT {
      return control_ && bridge_ && bridge_->manager() ? f(bridge_, control_)
                                                       : kElementNotAvailable;
    });
  }
  // The control's action now, as a user's click.
  HRESULT Act() {
    // The paint manager decides whether the action may run; a refusal comes back as
    // kElementNotEnabled.
    return OnWindowThread([](Win32AccessibilityBridge*, CControlUI* control) {
      return control->GetManager()->DoAccessibleAction(control) ? S_OK : kElementNotEnabled;
    });
  }
  // The action, unless the state flag already is `wanted`.
  HRESULT ActUnless(uint32_t flag, bool wanted) {
    // Compares the flag's current truth with `wanted`. Collapse on a closed control (flag clear,
    // wanted false) returns S_OK without acting.
    return OnWindowThread([flag, wanted](Win32AccessibilityBridge*, CControlUI* control) {
      if (((control->GetAccessibleStates() & flag) != 0) == wanted)
        return S_OK;
      return control->GetManager()->DoAccessibleAction(control) ? S_OK : kElementNotEnabled;
    });
  }

  Win32AccessibilityBridge* bridge_;  // the window's thread only, as is control_
  CControlUI* control_;
  // Fixed at creation, as is everything below; only bridge_ and control_ change, and only when
  // Disconnect clears them.
  const AccessibleRole role_;
  const HWND message_window_;
  const DWORD thread_;
  const int runtime_id_;
};

namespace {

// What the tree keeps for a control: its provider, one reference held, and its IAccessible once
// an MSAA client has asked for it.
class UiaPeer : public AccessiblePeer {
 public:
  // Takes over the provider's first reference, from new in CreatePeer, and gives it back in the
  // destructor.
  explicit UiaPeer(UiaControlProvider* provider) : provider_(provider) {}
  ~UiaPeer() override { provider_->Release(); }
  UiaPeer(const UiaPeer&) = delete;
  UiaPeer& operator=(const UiaPeer&) = delete;

  UiaControlProvider* provider() const { return provider_; }
  // The MSAA object is made on the first request only and kept until Disconnect.
  IAccessible* Accessible(Win32AccessibilityBridge* bridge, CControlUI* control) {
    if (!msaa_)
      msaa_ = std::make_unique<MsaaPeer>(bridge, control);
    return msaa_->object();
  }
  // The provider is cut off from the control first, so clients told it is gone can no longer reach
  // the control through it; the MSAA object is dropped last.
  void Disconnect() override {
    provider_->Disconnect();
    // Clients holding it are told it is gone.
    if (Uia().DisconnectProvider)
      Uia().DisconnectProvider(provider_);
    msaa_.reset();
  }

 private:
  UiaControlProvider* provider_;
  std::unique_ptr<MsaaPeer> msaa_;
};

// The reference QueryInterface adds belongs to the caller. A null provider, or one without the
// interface, gives null.
IRawElementProviderFragment* AsFragment(IRawElementProviderSimple* provider) {
  IRawElementProviderFragment* fragment = nullptr;
  if (provider)
    provider->QueryInterface(IID_IRawElementProviderFragment, reinterpret_cast<void**>(&fragment));
  return fragment;
}

}  // namespace

// Only child directions are answered here. Parent and siblings of the window content come from the
// host window's provider, so they give null with S_OK.
HRESULT UiaRootProvider::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (direction != NavigateDirection_FirstChild && direction != NavigateDirection_LastChild)
    return S_OK;
  // The root's children are the tree's top-level exposed controls, ChildrenOf(nullptr).
  return OnWindowThread([direction, out](Win32AccessibilityBridge* bridge) {
    const std::vector<CControlUI*>& children = bridge->tree().ChildrenOf(nullptr);
    if (!children.empty()) {
      CControlUI* child =
          direction == NavigateDirection_FirstChild ? children.front() : children.back();
      *out = AsFragment(bridge->ProviderFor(child));
    }
    return S_OK;
  });
}

// The screen point is mapped back into content coordinates. Where no exposed control is found, the
// root itself answers, so a client never gets null for a point inside the window.
HRESULT UiaRootProvider::ElementProviderFromPoint(double x, double y,
                                                  IRawElementProviderFragment** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  return OnWindowThread([this, x, y, out](Win32AccessibilityBridge* bridge) {
    Point pt = bridge->ContentPoint(x, y);
    CControlUI* control = bridge->tree().ExposedControlAt(pt.x, pt.y);
    if (control)
      *out = AsFragment(bridge->ProviderFor(control));
    else
      Hand<IRawElementProviderFragment>(this, out);
    return S_OK;
  });
}

// A focused control that is not exposed is stood in for by its nearest exposed ancestor; with
// none, or with no paint manager, the answer is null.
HRESULT UiaRootProvider::GetFocus(IRawElementProviderFragment** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  return OnWindowThread([out](Win32AccessibilityBridge* bridge) {
    CControlUI* focus = bridge->manager() ? bridge->manager()->GetFocus() : nullptr;
    if (focus && !AccessibleTree::IsExposed(focus))
      focus = bridge->tree().ExposedParent(focus);
    if (focus)
      *out = AsFragment(bridge->ProviderFor(focus));
    return S_OK;
  });
}

// The variant is emptied before marshalling, so a call that never runs still leaves a valid, empty
// answer. The states are read once, and every case uses that same snapshot.
HRESULT UiaControlProvider::GetPropertyValue(PROPERTYID property, VARIANT* out) {
  if (!out)
    return E_POINTER;
  VariantInit(out);
  return OnWindowThread([this, property, out](Win32AccessibilityBridge*, CControlUI* control) {
    uint32_t states = control->GetAccessibleStates();
    switch (property) {
      case UIA_ControlTypePropertyId:
        *out = IntVariant(ControlTypeFor(role_));
        break;
      case UIA_NamePropertyId:
        *out = TextVariant(control->GetAccessibleName());
        break;
      // The control's name becomes the automation id; the human-readable name is the accessible
      // name above.
      case UIA_AutomationIdPropertyId:
        *out = TextVariant(control->GetName());
        break;
      case UIA_ClassNamePropertyId:
        *out = TextVariant(control->GetClass());
        break;
      case UIA_IsEnabledPropertyId:
        *out = BoolVariant(states & kAccessibleEnabled);
        break;
      case UIA_HasKeyboardFocusPropertyId:
        *out = BoolVariant(states & kAccessibleFocused);
        break;
      case UIA_IsKeyboardFocusablePropertyId:
        *out = BoolVariant(states & kAccessibleFocusable);
        break;
      case UIA_IsPasswordPropertyId:
        *out = BoolVariant(role_ == AccessibleRole::kPasswordText);
        break;
      // A control counts as offscreen whenever the showing flag is clear.
      case UIA_IsOffscreenPropertyId:
        *out = BoolVariant(!(states & kAccessibleShowing));
        break;
      case UIA_IsDialogPropertyId:
        *out = BoolVariant(IsModalRole(role_));
        break;
      case UIA_LiveSettingPropertyId:
        // Alerts and passing messages are read out as they come.
        if (role_ == AccessibleRole::kAlert)
          *out = IntVariant(kAssertive);
        else if (role_ == AccessibleRole::kNotification)
          *out = IntVariant(kPolite);
        break;
      default:
        break;  // an empty variant: UI Automation's default or the pattern's
    }
    return S_OK;
  });
}

// For a top-level control ExposedParent is null, and ProviderFor(nullptr) is the root, so Parent
// leads back to the root.
HRESULT UiaControlProvider::Navigate(NavigateDirection direction,
                                     IRawElementProviderFragment** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  return OnWindowThread([direction, out](Win32AccessibilityBridge* bridge, CControlUI* control) {
    AccessibleTree& tree = bridge->tree();
    CControlUI* parent = tree.ExposedParent(control);
    CControlUI* target = nullptr;
    switch (direction) {
      case NavigateDirection_Parent:
        *out = AsFragment(bridge->ProviderFor(parent));
        return S_OK;
      case NavigateDirection_NextSibling:
      case NavigateDirection_PreviousSibling: {
        const std::vector<CControlUI*>& siblings = tree.ChildrenOf(parent);
        // A control missing from its parent's children has no siblings to report: the answer is
        // null.
        auto it = std::find(siblings.begin(), siblings.end(), control);
        if (it == siblings.end())
          break;
        if (direction == NavigateDirection_NextSibling && it + 1 != siblings.end())
          target = *(it + 1);
        else if (direction == NavigateDirection_PreviousSibling && it != siblings.begin())
          target = *(it - 1);
        break;
      }
      case NavigateDirection_FirstChild:
      case NavigateDirection_LastChild: {
        const std::vector<CControlUI*>& children = tree.ChildrenOf(control);
        if (!children.empty())
          target = direction == NavigateDirection_FirstChild ? children.front() : children.back();
        break;
      }
    }
    if (target)
      *out = AsFragment(bridge->ProviderFor(target));
    return S_OK;
  });
}

// An empty selection gives a zero-length array, not null. SafeArrayPutElement adds a reference to
// each provider it stores, so the array owns its elements.
HRESULT UiaControlProvider::GetSelection(SAFEARRAY** out) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  return OnWindowThread([out](Win32AccessibilityBridge* bridge, CControlUI* control) {
    std::vector<IRawElementProviderSimple*> selected;
    for (CControlUI* child : bridge->tree().ChildrenOf(control)) {
      if (IsSelectedState(child->GetAccessibleStates()))
        selected.push_back(bridge->ProviderFor(child));
    }
    *out = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(selected.size()));
    if (!*out)
      return E_OUTOFMEMORY;
    for (LONG i = 0; i < static_cast<LONG>(selected.size()); ++i)
      SafeArrayPutElement(*out, &i, static_cast<IUnknown*>(selected[static_cast<size_t>(i)]));
    return S_OK;
  });
}

// ---- The bridge

// static
long Win32AccessibilityBridge::CallOnThread(void* message_window, unsigned long thread,
                                            std::function<long()> call, long gone) {
  // On the window's thread already, the call runs directly with no message at all.
  if (GetCurrentThreadId() == thread)
    return call();
  // Preset to `gone`, which is what comes back if the message window never runs the call, for
  // example when there is no window.
  PendingCall pending{std::move(call), gone};
  {
    std::lock_guard lock(Pending().lock);
    // Registered before sending, since the window procedure runs only addresses it finds in the
    // set.
    Pending().calls.insert(&pending);
  }
  // SendMessage waits until the window's thread has handled the message, so `pending` stays valid
  // for the whole call.
  SendMessageW(static_cast<HWND>(message_window), kRunCallMessage, 0,
               reinterpret_cast<LPARAM>(&pending));
  {
    std::lock_guard lock(Pending().lock);
    // Removes the entry if the window never ran it, so a later message cannot reach this stack
    // address once this frame has returned.
    Pending().calls.erase(&pending);
  }
  return pending.result;
}

// The constructing thread becomes the window's thread, and USERDATA lets posted actions find this
// bridge. The root starts with one reference, held by the bridge until Detach.
Win32AccessibilityBridge::Win32AccessibilityBridge(CPaintManagerUI* manager, void* window,
                                                   ToScreen to_screen)
    : window_(window),
      message_window_(CreateMessageWindow()),
      thread_(GetCurrentThreadId()),
      to_screen_(std::move(to_screen)),
      root_(nullptr),
      tree_(manager, this) {
  // Without a message window the bridge still builds its root, but every call from another thread
  // then answers kElementNotAvailable.
  if (!message_window_)
    LOG(ERROR) << "no message window for UI Automation, error " << GetLastError();
  if (message_window_) {
    SetWindowLongPtrW(static_cast<HWND>(message_window_), GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(this));
  }
  root_ = new UiaRootProvider(this, static_cast<HWND>(window_), static_cast<HWND>(message_window_));
}

// static
std::unique_ptr<Win32AccessibilityBridge> Win32AccessibilityBridge::ForHost(Win32WindowHost* host) {
  // The lambda keeps the host pointer itself, so the host has to outlive the bridge.
  return std::make_unique<Win32AccessibilityBridge>(
      host->manager(), host->hwnd(),
      [host](const Rect& content) { return host->ContentToScreen(content); });
}

// Detach returns at once when root_ is already null, so an earlier explicit Detach leaves nothing
// for the destructor to do.
Win32AccessibilityBridge::~Win32AccessibilityBridge() { Detach(); }

// The client-area id gets the MSAA root and the UI Automation root id gets the root provider. Any
// other id, or any request after Detach, returns false so the window's default handling answers.
bool Win32AccessibilityBridge::OnGetObject(uintptr_t wparam, intptr_t lparam, intptr_t* result) {
  // The object id is a 32-bit value that may reach us without its sign extended.
  if (static_cast<LONG>(lparam) == OBJID_CLIENT && root_) {
    *result = LresultFromObject(__uuidof(IAccessible), wparam, AccessibleFor(nullptr));
    return *result > 0;  // else a failure's HRESULT: the window's default object stands in
  }
  // Anything else falls back to the window's default handling.
  if (static_cast<LONG>(lparam) != kRootObjectId || !root_ || !Uia().ReturnRawElementProvider)
    return false;
  *result = Uia().ReturnRawElementProvider(static_cast<HWND>(window_), wparam, lparam,
                                           static_cast<IRawElementProviderSimple*>(root_));
  return true;
}

// Order matters: UI Automation is told first, then the tree disconnects every control provider,
// then the root is cut off, reported gone and released. Clients may still hold it, but it then
// answers kElementNotAvailable. Pending actions are dropped, and USERDATA is cleared before the
// window is destroyed, so a late message finds no bridge.
void Win32AccessibilityBridge::Detach() {
  if (!root_)
    return;
  // UI Automation's way for a window that goes to let go of what it handed out.
  if (Uia().ReturnRawElementProvider)
    Uia().ReturnRawElementProvider(static_cast<HWND>(window_), 0, 0, nullptr);
  tree_.Detach();
  msaa_root_.reset();
  root_->Disconnect();
  if (Uia().DisconnectProvider)
    Uia().DisconnectProvider(root_);
  root_->Release();
  root_ = nullptr;
  posted_actions_.clear();
  if (message_window_) {
    SetWindowLongPtrW(static_cast<HWND>(message_window_), GWLP_USERDATA, 0);
    DestroyWindow(static_cast<HWND>(message_window_));
    message_window_ = nullptr;
  }
}

// Adds a reference the caller must release; null after Detach.
IRawElementProviderSimple* Win32AccessibilityBridge::RootProviderForTesting() {
  if (root_)
    root_->AddRef();
  return root_;
}

// The tree is updated first so its peer for the control is current. The focus event goes out only
// if the control still holds focus.
void Win32AccessibilityBridge::OnAccessibleEvent(CControlUI* control, AccessibleEvent event) {
  tree_.OnAccessibleEvent(control, event);
  // The tree has made the focused control's provider by now if a client has looked.
  if (event == AccessibleEvent::kFocus && control && control->IsFocused() && ClientsListen() &&
      Uia().RaiseAutomationEvent) {
    // FindPeer's result is used only if it exists; a control with no peer raises nothing.
    if (auto* peer = static_cast<UiaPeer*>(tree_.FindPeer(control)))
      Uia().RaiseAutomationEvent(peer->provider(), kFocusChangedEvent);
  }
}

// Drops the control's queued actions before the tree forgets it, so RunPostedActions does not act
// on it afterwards.
void Win32AccessibilityBridge::OnControlRemoved(CControlUI* control) {
  posted_actions_.erase(std::remove(posted_actions_.begin(), posted_actions_.end(), control),
                        posted_actions_.end());
  tree_.OnControlRemoved(control);
}

// Adds a reference the caller must release.
IAccessible* Win32AccessibilityBridge::RootAccessibleForTesting() {
  IAccessible* accessible = AccessibleFor(nullptr);
  if (accessible)
    accessible->AddRef();
  return accessible;
}

// Null after Detach. A null control gets the MSAA root, created on first use; other controls get
// their peer's object.
IAccessible* Win32AccessibilityBridge::AccessibleFor(CControlUI* control) {
  if (!root_)
    return nullptr;
  if (!control) {
    if (!msaa_root_)
      msaa_root_ = std::make_unique<MsaaPeer>(this, nullptr);
    return msaa_root_->object();
  }
  auto* peer = static_cast<UiaPeer*>(tree_.PeerFor(control));
  return peer ? peer->Accessible(this, control) : nullptr;
}

// The pointer comes back with no reference added; callers that hand it to a client go through Hand
// or QueryInterface.
IRawElementProviderSimple* Win32AccessibilityBridge::ProviderFor(CControlUI* control) {
  if (!control)
    return root_;
  return ControlProviderFor(control);
}

UiaControlProvider* Win32AccessibilityBridge::ControlProviderFor(CControlUI* control) {
  auto* peer = static_cast<UiaPeer*>(tree_.PeerFor(control));
  return peer ? peer->provider() : nullptr;
}

// Without a converter, content coordinates are used as screen coordinates.
Rect Win32AccessibilityBridge::ScreenRect(CControlUI* control) const {
  return to_screen_ ? to_screen_(control->GetPos()) : control->GetPos();
}

// Maps content to screen, then inverts the mapping. With 800×600 content shown at (100,50) as
// 1600×1200, the point (900,650) gives ((900−100)·800/1600, (650−50)·600/1200) = (400,300). An
// empty screen rectangle returns (−1,−1) instead of dividing by zero.
Point Win32AccessibilityBridge::ContentPoint(double x, double y) const {
  Size size = manager() ? manager()->GetClientSize() : Size{};
  Rect content{0, 0, size.cx, size.cy};
  Rect screen = to_screen_ ? to_screen_(content) : content;
  if (screen.IsEmpty())
    return {-1, -1};
  // The inverse of to_screen_, which may scale as well as move.
  double cx = (x - screen.left) * content.width() / screen.width();
  double cy = (y - screen.top) * content.height() / screen.height();
  return {static_cast<int>(cx), static_cast<int>(cy)};
}

// One post per action, but each message runs the whole queue, so actions run in order and later
// messages find the queue empty.
void Win32AccessibilityBridge::PostAction(CControlUI* control) {
  posted_actions_.push_back(control);
  PostMessageW(static_cast<HWND>(message_window_), kRunActionsMessage, 0, 0);
}

void Win32AccessibilityBridge::RunPostedActions() {
  // The queue is emptied before any action runs, so an action that posts another one queues it for
  // the next message.
  std::vector<CControlUI*> actions = std::exchange(posted_actions_, {});
  for (CControlUI* control : actions) {
    // Through the paint manager, which acts only where a user could at this moment.
    if (manager())
      manager()->DoAccessibleAction(control);
  }
}

// The new provider's first reference passes straight to its UiaPeer.
std::unique_ptr<AccessiblePeer> Win32AccessibilityBridge::CreatePeer(CControlUI* control) {
  return std::make_unique<UiaPeer>(
      new UiaControlProvider(this, control, static_cast<HWND>(message_window_), NextRuntimeId()));
}

// Only `changed` and `now` are known, so each old value is taken as the opposite of the new one.
void Win32AccessibilityBridge::OnStatesChanged(CControlUI* control, uint32_t changed,
                                               uint32_t now) {
  UiaControlProvider* provider = ControlProviderFor(control);
  if (!provider || !ClientsListen() || !Uia().RaiseAutomationPropertyChangedEvent)
    return;
  auto tell = [&](PROPERTYID property, VARIANT before, VARIANT after) {
    Uia().RaiseAutomationPropertyChangedEvent(provider, property, before, after);
  };
  // `inverted` serves properties that mean the flag's opposite. If Showing turns on, Offscreen is
  // reported as going from true to false.
  auto flag = [&](uint32_t f, PROPERTYID property, bool inverted = false) {
    if (changed & f)
      tell(property, BoolVariant(((now & f) == 0) != inverted),
           BoolVariant(((now & f) != 0) != inverted));
  };
  flag(kAccessibleEnabled, UIA_IsEnabledPropertyId);
  flag(kAccessibleFocused, UIA_HasKeyboardFocusPropertyId);
  flag(kAccessibleShowing, UIA_IsOffscreenPropertyId, true);
  AccessibleRole role = provider->role();
  // Toggle-state events go only to roles with the Toggle pattern.
  if (changed & kAccessibleChecked) {
    bool on = now & kAccessibleChecked;
    if (SupportsPattern(role, UIA_TogglePatternId))
      tell(UIA_ToggleToggleStatePropertyId, IntVariant(on ? ToggleState_Off : ToggleState_On),
           IntVariant(on ? ToggleState_On : ToggleState_Off));
  }
  // Both the checked and the selected flag can mean selected, so a change to either is reported
  // for selection items.
  if ((changed & (kAccessibleChecked | kAccessibleSelected)) &&
      SupportsPattern(role, UIA_SelectionItemPatternId))
    tell(UIA_SelectionItemIsSelectedPropertyId, BoolVariant(!IsSelectedState(now)),
         BoolVariant(IsSelectedState(now)));
  // Reported for any role whose expanded flag changed, with no pattern check.
  if (changed & kAccessibleExpanded) {
    bool open = now & kAccessibleExpanded;
    tell(UIA_ExpandCollapseExpandCollapseStatePropertyId,
         IntVariant(open ? ExpandCollapseState_Collapsed : ExpandCollapseState_Expanded),
         IntVariant(open ? ExpandCollapseState_Expanded : ExpandCollapseState_Collapsed));
  }
}

// The old name is not kept, so "before" is empty. The BSTR made for "after" is freed once the
// event is raised.
void Win32AccessibilityBridge::OnNameChanged(CControlUI* control) {
  UiaControlProvider* provider = ControlProviderFor(control);
  if (!provider || !ClientsListen() || !Uia().RaiseAutomationPropertyChangedEvent)
    return;
  VARIANT before;
  VariantInit(&before);
  VARIANT after = TextVariant(control->GetAccessibleName());
  Uia().RaiseAutomationPropertyChangedEvent(provider, UIA_NamePropertyId, before, after);
  VariantClear(&after);
}

// Only edit controls are reported. The whole new value is sent, with an empty "before", whatever
// the position and the removed or inserted text were.
void Win32AccessibilityBridge::OnTextChanged(CControlUI* control, int at,
                                             const std::string& removed,
                                             const std::string& inserted) {
  (void)at;
  (void)removed;
  (void)inserted;
  UiaControlProvider* provider = ControlProviderFor(control);
  CRichEditUI* edit = AccessibleTree::EditOf(control);
  if (!provider || !edit || !ClientsListen() || !Uia().RaiseAutomationPropertyChangedEvent)
    return;
  VARIANT before;
  VariantInit(&before);
  VARIANT after;
  VariantInit(&after);
  after.vt = VT_BSTR;
  after.bstrVal = Bstr(edit->GetAccessibleText());
  Uia().RaiseAutomationPropertyChangedEvent(provider, UIA_ValueValuePropertyId, before, after);
  VariantClear(&after);
}

// A null parent is the root. The removed child is named by its runtime id, in the same form
// GetRuntimeId gives.
void Win32AccessibilityBridge::OnChildRemoved(CControlUI* parent, size_t index, CControlUI* child) {
  (void)index;
  IRawElementProviderSimple* parent_provider = ProviderFor(parent);
  UiaControlProvider* child_provider = ControlProviderFor(child);
  if (!parent_provider || !child_provider || !ClientsListen() || !Uia().RaiseStructureChangedEvent)
    return;
  int id[] = {kAppendRuntimeId, child_provider->runtime_id()};
  Uia().RaiseStructureChangedEvent(parent_provider, kChildRemoved, id, 2);
}

// Nothing is raised for a child that has no provider in the tree. The event is raised on the
// child's own provider.
void Win32AccessibilityBridge::OnChildAdded(CControlUI* parent, size_t index, CControlUI* child,
                                            bool is_new) {
  (void)parent;
  (void)index;
  (void)is_new;
  UiaControlProvider* provider = ControlProviderFor(child);
  if (!provider || !ClientsListen())
    return;
  int id[] = {kAppendRuntimeId, provider->runtime_id()};
  if (Uia().RaiseStructureChangedEvent)
    Uia().RaiseStructureChangedEvent(provider, kChildAdded, id, 2);
  // An alert or a passing message is read out as it shows.
  AccessibleRole role = provider->role();
  if ((role == AccessibleRole::kAlert || role == AccessibleRole::kNotification) &&
      Uia().RaiseAutomationEvent)
    Uia().RaiseAutomationEvent(provider, kLiveRegionChangedEvent);
}

}  // namespace ui
