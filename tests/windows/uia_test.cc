// The window's controls through UI Automation, under Wine: the Win32 window host's window, whose
// WM_GETOBJECT the bridge answers as the program sets it up, read through UI Automation's own
// client functions, and read and used by a client on another thread that calls the providers as
// UI Automation's threads do (Wine 8's client cannot reach a pattern). The paint manager must see
// the text and the click a user's typing and clicking would give. On request, uia_client.exe
// reads it from a process of its own.
#include "ui/win32accessibilitybridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

#include "base/utfconvert.h"
#include "msaaclient.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"
#include "ui/timerservice.h"
#include "ui/win32windowhost.h"
#include "ui/windowimplbase.h"
#include "uiaclient.h"

// After the toolkit's headers, whose names windows.h's macros would otherwise rename.
#include <windows.h>
// After windows.h, which they need.
#include <ole2.h>
#include <oleacc.h>
#include <oleauto.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>
#include <wrl/client.h>

#include "ui/win32uiapatterns.h"

namespace ui {
namespace {

using Microsoft::WRL::ComPtr;

constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);
constexpr int kButton = 50000;
constexpr int kEdit = 50004;
constexpr int kComboBox = 50003;
constexpr int kListItem = 50007;
// Generous: a loaded machine only makes a step slower, and a step that never happens still fails.
constexpr auto kTimeout = std::chrono::seconds(120);

struct RecordingNotifier : INotifyUI {
  void Notify(TNotifyUI& msg) override { seen.push_back({msg.sType, msg.pSender}); }
  int Count(std::string_view type, CControlUI* sender) const {
    int n = 0;
    for (auto& [t, s] : seen)
      n += t == type && s == sender;
    return n;
  }
  std::vector<std::pair<std::string, CControlUI*>> seen;
};

// The test's window, over layout_uia.xml.
class UiaWindow : public WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "UiaTestWindow"; }
  std::string GetSkinFile() override { return "layout_uia.xml"; }
};

// ---- A client's side: any thread.

std::wstring TextProperty(IRawElementProviderSimple* element, PROPERTYID property) {
  VARIANT v;
  VariantInit(&v);
  std::wstring text;
  if (SUCCEEDED(element->GetPropertyValue(property, &v)) && v.vt == VT_BSTR)
    text = v.bstrVal;
  VariantClear(&v);
  return text;
}

int IntProperty(IRawElementProviderSimple* element, PROPERTYID property) {
  VARIANT v;
  VariantInit(&v);
  int value = -1;
  if (SUCCEEDED(element->GetPropertyValue(property, &v))) {
    if (v.vt == VT_I4)
      value = v.lVal;
    else if (v.vt == VT_BOOL)
      value = v.boolVal ? 1 : 0;
  }
  VariantClear(&v);
  return value;
}

ComPtr<IRawElementProviderSimple> Simple(IRawElementProviderFragment* fragment) {
  ComPtr<IRawElementProviderSimple> simple;
  if (fragment)
    fragment->QueryInterface(IID_PPV_ARGS(&simple));
  return simple;
}

// The first element below `from` (depth first, as a client walks) with the name and, unless 0,
// the control type (a label and the edit it names share their name).
ComPtr<IRawElementProviderSimple> FindByName(IRawElementProviderFragment* from,
                                             const std::wstring& name, int type = 0) {
  ComPtr<IRawElementProviderFragment> child;
  if (!from)
    return nullptr;
  from->Navigate(NavigateDirection_FirstChild, &child);
  while (child) {
    ComPtr<IRawElementProviderSimple> simple = Simple(child.Get());
    if (simple && TextProperty(simple.Get(), UIA_NamePropertyId) == name &&
        (type == 0 || IntProperty(simple.Get(), UIA_ControlTypePropertyId) == type))
      return simple;
    if (ComPtr<IRawElementProviderSimple> inner = FindByName(child.Get(), name, type))
      return inner;
    ComPtr<IRawElementProviderFragment> next;
    child->Navigate(NavigateDirection_NextSibling, &next);
    child = next;
  }
  return nullptr;
}

template <typename Pattern>
ComPtr<Pattern> PatternOf(IRawElementProviderSimple* element, PATTERNID id) {
  ComPtr<IUnknown> unknown;
  ComPtr<Pattern> pattern;
  if (element && SUCCEEDED(element->GetPatternProvider(id, &unknown)) && unknown)
    unknown.As(&pattern);
  return pattern;
}

std::wstring ValueOf(IRawElementProviderSimple* element) {
  BSTR value = nullptr;
  std::wstring text;
  if (auto pattern = PatternOf<IValueProvider>(element, UIA_ValuePatternId);
      pattern && SUCCEEDED(pattern->get_Value(&value)) && value)
    text = value;
  SysFreeString(value);
  return text;
}

// ---- The window's side.

class UiaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    CResourceManager::GetInstance().Reset();
    CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
    // The program's way, keeping the bridge at hand for the tests' clients.
    Win32WindowHost::SetAccessibilityFactory(
        [this](Win32WindowHost* host) -> std::unique_ptr<Win32WindowHost::Accessibility> {
          auto bridge = Win32AccessibilityBridge::ForHost(host);
          bridge_ = bridge.get();
          return bridge;
        });
    std::string error;
    ASSERT_TRUE(host_.Open(&window_, &timers_, "UI Automation test", &error)) << error;
    ASSERT_TRUE(bridge_);
    host_.Show();
    window_.GetPaintManager().AddNotifier(&notifier_);
    KeepIAccessibleRegistered();
  }

  void TearDown() override {
    if (kept_marshal_) {
      CoReleaseMarshalData(kept_marshal_.Get());
      kept_marshal_.Reset();
    }
    if (host_.IsOpen())
      host_.Close();
    Win32WindowHost::SetAccessibilityFactory({});
    CResourceManager::GetInstance().Reset();
    CoUninitialize();
  }

  // Wine 8's RPC server can hang for good when the last proxy of an interface goes while the
  // answer to a call on that interface is still on its way out (RpcServerUnregisterIf waits for a
  // call that has ended, holding the lock every later marshalling needs). A stub of the client
  // area's object marshalled for the test's length keeps IAccessible registered, so that the
  // clients can let go of theirs right after a call.
  void KeepIAccessibleRegistered() {
    ComPtr<IAccessible> area;
    area.Attach(bridge_->RootAccessibleForTesting());
    if (!area || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &kept_marshal_)))
      return;
    if (FAILED(CoMarshalInterface(kept_marshal_.Get(), __uuidof(IAccessible), area.Get(),
                                  MSHCTX_LOCAL, nullptr, MSHLFLAGS_TABLESTRONG))) {
      kept_marshal_.Reset();
      return;
    }
    // CoReleaseMarshalData reads the marshalled data from where it starts.
    LARGE_INTEGER start{};
    kept_marshal_->Seek(start, STREAM_SEEK_SET, nullptr);
  }

  HWND window() const { return host_.hwnd(); }
  Rect ToScreen(const Rect& content) const { return host_.ContentToScreen(content); }

  CControlUI* Find(const char* name) {
    CControlUI* control = window_.GetPaintManager().FindControl(name);
    EXPECT_TRUE(control) << name;
    return control;
  }

  // Handles this thread's messages until `done` holds (or the handle is signalled), for at
  // most kTimeout.
  bool PumpUntil(const std::function<bool()>& done, HANDLE handle = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + kTimeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE, 50, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    return true;
  }

  // Runs `client` on a thread of its own, as UI Automation's threads call providers, while this
  // (the window's) thread answers.
  void RunClient(const std::function<void()>& client) {
    std::atomic<bool> finished = false;
    std::thread thread([&] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      client();
      CoUninitialize();
      finished = true;
    });
    bool in_time = PumpUntil([&] { return finished.load(); });
    thread.join();
    ASSERT_TRUE(in_time) << "the client did not finish";
  }

  ComPtr<IRawElementProviderFragment> Root() {
    ComPtr<IRawElementProviderSimple> root;
    root.Attach(bridge_->RootProviderForTesting());
    ComPtr<IRawElementProviderFragment> fragment;
    if (root)
      root.As(&fragment);
    return fragment;
  }

  MainLoopTimerService timers_;
  UiaWindow window_;
  Win32WindowHost host_;
  RecordingNotifier notifier_;
  Win32AccessibilityBridge* bridge_ = nullptr;  // the host's
  ComPtr<IStream> kept_marshal_;                // see KeepIAccessibleRegistered
};

TEST_F(UiaTest, AClientOnAnotherThreadFindsReadsAndActsAsAUserWould) {
  Rect token_on_screen = ToScreen(Find("token_edit")->GetPos());
  Rect login_on_screen = ToScreen(Find("login_button")->GetPos());
  ComPtr<IRawElementProviderFragment> root = Root();
  ASSERT_TRUE(root);

  struct Element {
    std::wstring id;
    int type = 0;
    int password = -1;
    int enabled = -1;
    int focusable = -1;
  };
  Element token, password, login, item;
  HRESULT set_token = E_FAIL, set_password = E_FAIL, invoke = E_FAIL, toggle = E_FAIL;
  HRESULT select = E_FAIL, expand = E_FAIL, select_item = E_FAIL;
  std::wstring token_value, password_value, at_point;
  ToggleState toggle_state = ToggleState_Indeterminate;
  ExpandCollapseState expanded = ExpandCollapseState_LeafNode,
                      collapsed = ExpandCollapseState_LeafNode;
  BOOL hard_selected = FALSE, normal_selected = TRUE;
  UiaRect token_rect{};
  RunClient([&] {
    auto read = [](IRawElementProviderSimple* e) {
      if (!e)
        return Element{};
      return Element{
          TextProperty(e, UIA_AutomationIdPropertyId), IntProperty(e, UIA_ControlTypePropertyId),
          IntProperty(e, UIA_IsPasswordPropertyId), IntProperty(e, UIA_IsEnabledPropertyId),
          IntProperty(e, UIA_IsKeyboardFocusablePropertyId)};
    };
    ComPtr<IRawElementProviderSimple> token_element =
        FindByName(root.Get(), L"Access token", kEdit);
    ComPtr<IRawElementProviderSimple> password_element = FindByName(root.Get(), L"Password", kEdit);
    ComPtr<IRawElementProviderSimple> login_element = FindByName(root.Get(), L"Login");
    token = read(token_element.Get());
    password = read(password_element.Get());
    login = read(login_element.Get());

    if (auto value = PatternOf<IValueProvider>(token_element.Get(), UIA_ValuePatternId))
      set_token = value->SetValue(L"t\u00f6ken-123");
    token_value = ValueOf(token_element.Get());
    if (auto value = PatternOf<IValueProvider>(password_element.Get(), UIA_ValuePatternId))
      set_password = value->SetValue(L"hunter2");
    password_value = ValueOf(password_element.Get());
    if (ComPtr<IRawElementProviderFragment> fragment;
        token_element && SUCCEEDED(token_element.As(&fragment)))
      fragment->get_BoundingRectangle(&token_rect);

    auto remember = PatternOf<IToggleProvider>(FindByName(root.Get(), L"Remember me").Get(),
                                               UIA_TogglePatternId);
    if (remember) {
      toggle = remember->Toggle();
      remember->get_ToggleState(&toggle_state);
    }
    auto hard = PatternOf<ISelectionItemProvider>(FindByName(root.Get(), L"Hard").Get(),
                                                  UIA_SelectionItemPatternId);
    auto normal = PatternOf<ISelectionItemProvider>(FindByName(root.Get(), L"Normal").Get(),
                                                    UIA_SelectionItemPatternId);
    if (hard && normal) {
      select = hard->Select();
      hard->get_IsSelected(&hard_selected);
      normal->get_IsSelected(&normal_selected);
    }

    // The drop-down opens; its list's items are there to choose from, and choosing one closes it.
    ComPtr<IRawElementProviderSimple> region = FindByName(root.Get(), L"Region", kComboBox);
    if (auto combo =
            PatternOf<IExpandCollapseProvider>(region.Get(), UIA_ExpandCollapsePatternId)) {
      expand = combo->Expand();
      combo->get_ExpandCollapseState(&expanded);
      ComPtr<IRawElementProviderFragment> region_fragment;
      region.As(&region_fragment);
      ComPtr<IRawElementProviderSimple> asia = FindByName(region_fragment.Get(), L"Asia");
      item = read(asia.Get());
      if (auto choice = PatternOf<ISelectionItemProvider>(asia.Get(), UIA_SelectionItemPatternId))
        select_item = choice->Select();
      combo->get_ExpandCollapseState(&collapsed);
    }

    if (auto button = PatternOf<IInvokeProvider>(login_element.Get(), UIA_InvokePatternId))
      invoke = button->Invoke();
    ComPtr<IRawElementProviderFragmentRoot> fragment_root;
    ComPtr<IRawElementProviderFragment> hit;
    if (SUCCEEDED(root.As(&fragment_root)) &&
        SUCCEEDED(fragment_root->ElementProviderFromPoint(login_on_screen.left + 5,
                                                          login_on_screen.top + 5, &hit)))
      at_point = TextProperty(Simple(hit.Get()).Get(), UIA_NamePropertyId);
  });

  // What the client read: the edit by its label, never by its text; the AutomationId is the
  // control's name; a masked edit says it is one and gives only its length.
  EXPECT_EQ(token.id, L"token_edit");
  EXPECT_EQ(token.type, kEdit);
  EXPECT_EQ(token.password, 0);
  EXPECT_EQ(token.enabled, 1);
  EXPECT_EQ(token.focusable, 1);
  EXPECT_EQ(password.id, L"password_edit");
  EXPECT_EQ(password.password, 1);
  EXPECT_EQ(login.id, L"login_button");
  EXPECT_EQ(login.type, kButton);
  EXPECT_EQ(item.type, kListItem);
  EXPECT_EQ(token_value, L"t\u00f6ken-123");
  EXPECT_EQ(password_value, L"*******");
  EXPECT_EQ(at_point, L"Login");
  EXPECT_EQ(token_rect.left, token_on_screen.left);
  EXPECT_EQ(token_rect.top, token_on_screen.top);
  EXPECT_EQ(token_rect.width, token_on_screen.width());
  EXPECT_EQ(token_rect.height, token_on_screen.height());

  // What the paint manager saw: the text typed, with its change notification.
  EXPECT_EQ(set_token, S_OK);
  EXPECT_EQ(static_cast<CRichEditUI*>(Find("token_edit"))->GetText(), "t\xc3\xb6ken-123");
  EXPECT_EQ(notifier_.Count("textchanged", Find("token_edit")), 1);
  EXPECT_EQ(set_password, S_OK);
  EXPECT_EQ(static_cast<CRichEditUI*>(Find("password_edit"))->GetText(), "hunter2");
  EXPECT_EQ(toggle, S_OK);
  EXPECT_EQ(toggle_state, ToggleState_On);
  EXPECT_TRUE(static_cast<COptionUI*>(Find("remember"))->IsSelected());
  EXPECT_EQ(select, S_OK);
  EXPECT_TRUE(hard_selected);
  EXPECT_FALSE(normal_selected);
  EXPECT_TRUE(static_cast<COptionUI*>(Find("mode_hard"))->IsSelected());
  EXPECT_EQ(expand, S_OK);
  EXPECT_EQ(expanded, ExpandCollapseState_Expanded);
  EXPECT_EQ(select_item, S_OK);
  EXPECT_EQ(collapsed, ExpandCollapseState_Collapsed);
  EXPECT_EQ(static_cast<CComboUI*>(Find("region"))->GetCurSel(), 1);
  // The click comes after the client's call has returned, as a user's.
  EXPECT_EQ(invoke, S_OK);
  EXPECT_TRUE(PumpUntil([&] { return notifier_.Count("click", Find("login_button")) == 1; }));
}

TEST_F(UiaTest, AProviderWhoseControlOrWindowIsGoneAnswersThatItIsNotAvailable) {
  ComPtr<IRawElementProviderFragment> root = Root();
  ASSERT_TRUE(root);
  ComPtr<IRawElementProviderSimple> login, token;
  RunClient([&] {
    login = FindByName(root.Get(), L"Login");
    token = FindByName(root.Get(), L"Access token", kEdit);
  });
  ASSERT_TRUE(login && token);
  ComPtr<IInvokeProvider> login_click =
      PatternOf<IInvokeProvider>(login.Get(), UIA_InvokePatternId);
  ComPtr<IValueProvider> token_value = PatternOf<IValueProvider>(token.Get(), UIA_ValuePatternId);
  ASSERT_TRUE(login_click && token_value);

  CControlUI* button = Find("login_button");
  static_cast<CContainerUI*>(button->GetParent())->Remove(button);
  HRESULT name = S_OK, click = S_OK, value = S_OK, children = S_OK;
  RunClient([&] {
    VARIANT v;
    VariantInit(&v);
    name = login->GetPropertyValue(UIA_NamePropertyId, &v);
    click = login_click->Invoke();
  });
  EXPECT_EQ(name, kElementNotAvailable);
  EXPECT_EQ(click, kElementNotAvailable);
  EXPECT_EQ(notifier_.Count("click", button), 0);

  host_.Close();
  RunClient([&] {
    BSTR text = nullptr;
    value = token_value->get_Value(&text);
    ComPtr<IRawElementProviderFragment> first;
    children = root->Navigate(NavigateDirection_FirstChild, &first);
  });
  EXPECT_EQ(value, kElementNotAvailable);
  EXPECT_EQ(children, kElementNotAvailable);
}

// ---- MSAA: the same controls through IAccessible, from a client on another thread. The client
// area's object comes through WM_GETOBJECT and COM's marshalling, as a client in another
// process gets it; every call reaches the window's thread.

TEST_F(UiaTest, AnMsaaClientFindsReadsAndActsAsAUserWould) {
  Rect token_on_screen = ToScreen(Find("token_edit")->GetPos());
  struct Seen {
    std::wstring value;
    long role = -1, state = -1;
    HRESULT acted = E_FAIL;
  };
  Seen token, password, login, remember, hard, region;
  HRESULT client_result = E_FAIL, focus = E_FAIL;
  std::wstring focused_name, login_action;
  long token_x = 0, token_y = 0, token_width = 0, token_height = 0;
  RunClient([&] {
    long result = E_FAIL;
    ComPtr<IAccessible> client;
    client.Attach(msaa_client::ClientOf(window(), &result));
    client_result = result;
    if (!client)
      return;
    auto find = [&](const wchar_t* name, long role) {
      ComPtr<IAccessible> object;
      object.Attach(msaa_client::Find(client.Get(), name, role));
      return object;
    };
    ComPtr<IAccessible> token_object = find(L"Access token", ROLE_SYSTEM_TEXT);
    ComPtr<IAccessible> password_object = find(L"Password", ROLE_SYSTEM_TEXT);
    ComPtr<IAccessible> login_object = find(L"Login", 0);
    ComPtr<IAccessible> remember_object = find(L"Remember me", 0);
    ComPtr<IAccessible> hard_object = find(L"Hard", 0);
    ComPtr<IAccessible> region_object = find(L"Region", ROLE_SYSTEM_COMBOBOX);
    if (!token_object || !password_object || !login_object || !remember_object || !hard_object ||
        !region_object)
      return;
    auto read = [](IAccessible* object, Seen* seen) {
      seen->value = msaa_client::Value(object);
      seen->role = msaa_client::Role(object);
      seen->state = msaa_client::State(object);
    };
    token.acted = msaa_client::SetValue(token_object.Get(), L"t\u00f6ken-123");
    password.acted = msaa_client::SetValue(password_object.Get(), L"hunter2");
    remember.acted = msaa_client::DoDefaultAction(remember_object.Get());
    hard.acted = msaa_client::DoDefaultAction(hard_object.Get());
    region.acted = msaa_client::DoDefaultAction(region_object.Get());  // opens it
    login_action = msaa_client::DefaultAction(login_object.Get());
    login.acted = msaa_client::DoDefaultAction(login_object.Get());
    read(token_object.Get(), &token);
    read(password_object.Get(), &password);
    read(remember_object.Get(), &remember);
    read(hard_object.Get(), &hard);
    read(region_object.Get(), &region);
    read(login_object.Get(), &login);
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    token_object->accLocation(&token_x, &token_y, &token_width, &token_height, self);
    // The focus moves as a user's click on the edit moves it, and the client area tells it.
    focus = token_object->accSelect(SELFLAG_TAKEFOCUS, self);
    VARIANT focused;
    VariantInit(&focused);
    if (SUCCEEDED(client->get_accFocus(&focused)) && focused.vt == VT_DISPATCH) {
      ComPtr<IAccessible> object;
      focused.pdispVal->QueryInterface(IID_PPV_ARGS(&object));
      if (object)
        focused_name = msaa_client::Name(object.Get());
    }
    VariantClear(&focused);
  });

  ASSERT_EQ(client_result, S_OK);
  // Roles and states as UI Automation's control types and properties give them; a masked edit
  // is protected and gives only its length.
  EXPECT_EQ(token.role, ROLE_SYSTEM_TEXT);
  EXPECT_EQ(token.value, L"t\u00f6ken-123");
  EXPECT_EQ(
      token.state & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_PROTECTED | STATE_SYSTEM_UNAVAILABLE),
      STATE_SYSTEM_FOCUSABLE);
  EXPECT_EQ(password.value, L"*******");
  EXPECT_TRUE(password.state & STATE_SYSTEM_PROTECTED);
  EXPECT_EQ(login.role, ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(login_action, L"Press");
  EXPECT_EQ(login.state & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_UNAVAILABLE),
            STATE_SYSTEM_FOCUSABLE);
  // A switch is a button that stays pressed while on.
  EXPECT_EQ(remember.role, ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_TRUE(remember.state & STATE_SYSTEM_PRESSED);
  EXPECT_EQ(hard.role, ROLE_SYSTEM_RADIOBUTTON);
  EXPECT_TRUE(hard.state & STATE_SYSTEM_CHECKED);
  EXPECT_TRUE(region.state & STATE_SYSTEM_EXPANDED);
  EXPECT_EQ(token_x, token_on_screen.left);
  EXPECT_EQ(token_y, token_on_screen.top);
  EXPECT_EQ(token_width, token_on_screen.width());
  EXPECT_EQ(token_height, token_on_screen.height());
  EXPECT_EQ(focus, S_OK);
  EXPECT_EQ(focused_name, L"Access token");

  // What the paint manager saw: the text typed, with its change notification, and the clicks.
  EXPECT_EQ(token.acted, S_OK);
  EXPECT_EQ(static_cast<CRichEditUI*>(Find("token_edit"))->GetText(), "t\xc3\xb6ken-123");
  EXPECT_EQ(notifier_.Count("textchanged", Find("token_edit")), 1);
  EXPECT_EQ(password.acted, S_OK);
  EXPECT_EQ(static_cast<CRichEditUI*>(Find("password_edit"))->GetText(), "hunter2");
  EXPECT_EQ(remember.acted, S_OK);
  EXPECT_TRUE(static_cast<COptionUI*>(Find("remember"))->IsSelected());
  EXPECT_EQ(hard.acted, S_OK);
  EXPECT_TRUE(static_cast<COptionUI*>(Find("mode_hard"))->IsSelected());
  EXPECT_FALSE(static_cast<COptionUI*>(Find("mode_normal"))->IsSelected());
  EXPECT_EQ(region.acted, S_OK);
  // The click comes after the client's call has returned, as a user's.
  EXPECT_EQ(login.acted, S_OK);
  EXPECT_TRUE(PumpUntil([&] { return notifier_.Count("click", Find("login_button")) == 1; }));
}

// A control a user could not use refuses the client; one that has gone, or whose window has,
// answers that it is gone.
TEST_F(UiaTest, AnMsaaObjectActsOnlyWhereAUserCouldAndAnswersOnceItsControlHasGone) {
  ComPtr<IAccessible> client, login, token;
  long result = E_FAIL;
  RunClient([&] {
    client.Attach(msaa_client::ClientOf(window(), &result));
    login.Attach(msaa_client::Find(client.Get(), L"Login"));
    token.Attach(msaa_client::Find(client.Get(), L"Access token", ROLE_SYSTEM_TEXT));
  });
  ASSERT_TRUE(login && token) << std::hex << result;
  CControlUI* button = Find("login_button");
  CControlUI* edit = Find("token_edit");
  button->SetEnabled(false);
  static_cast<CRichEditUI*>(edit)->SetReadOnly(true);
  HRESULT disabled_click = S_OK, read_only_set = S_OK;
  long disabled_state = 0;
  RunClient([&] {
    disabled_state = msaa_client::State(login.Get());
    disabled_click = msaa_client::DoDefaultAction(login.Get());
    read_only_set = msaa_client::SetValue(token.Get(), L"typed");
  });
  EXPECT_TRUE(disabled_state & STATE_SYSTEM_UNAVAILABLE);
  EXPECT_TRUE(FAILED(disabled_click));
  EXPECT_TRUE(FAILED(read_only_set));
  EXPECT_EQ(static_cast<CRichEditUI*>(edit)->GetText(), "");

  button->SetEnabled(true);
  static_cast<CContainerUI*>(button->GetParent())->Remove(button);
  HRESULT name = S_OK, click = S_OK, children = S_OK;
  RunClient([&] {
    BSTR text = nullptr;
    VARIANT self;
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    name = login->get_accName(self, &text);
    SysFreeString(text);
    click = login->accDoDefaultAction(self);
  });
  EXPECT_TRUE(FAILED(name)) << std::hex << name;
  EXPECT_TRUE(FAILED(click)) << std::hex << click;
  PumpUntil([] { return true; });
  EXPECT_EQ(notifier_.Count("click", button), 0);

  host_.Close();
  RunClient([&] {
    LONG count = 0;
    children = client->get_accChildCount(&count);
  });
  EXPECT_TRUE(FAILED(children)) << std::hex << children;
}

// What a client of UI Automation reads of the test's window, one uia_client::Describe line an
// element.
void ExpectTheControlsIn(const std::string& lines) {
  for (const char* line : {
           "element id=token_edit name=Access token type=50004 password=0 enabled=1 focusable=1\n",
           "element id=password_edit name=Password type=50004 password=1 enabled=1 focusable=1\n",
           "element id=login_button name=Login type=50000 password=0 enabled=1 focusable=1\n",
           "element id=region name=Region type=50003 password=0 enabled=1 focusable=1\n",
           "element id=asia name=Asia type=50007 password=0 enabled=1 focusable=0\n",
       })
    EXPECT_NE(lines.find(line), std::string::npos) << line << "in\n" << lines;
}

// UI Automation's own client functions, called on the window's thread: they reach the providers
// through WM_GETOBJECT and walk them as they do for a screen reader.
TEST_F(UiaTest, UiAutomationsClientFunctionsFindTheControls) {
  uia_client::Client client;
  std::string error;
  ASSERT_TRUE(client.Load(&error)) << error;
  std::vector<uia_client::Element> elements;
  ASSERT_TRUE(client.Descendants(window(), &elements, &error)) << error;
  std::string lines;
  for (const uia_client::Element& e : elements)
    lines += uia_client::Describe(e) + "\n";
  client.Release(&elements);
  ExpectTheControlsIn(lines);
}

// uia_client.exe, in a process of its own, reads the window through UI Automation's client
// functions; where the platform lets it act through patterns too, the paint manager sees it.
// Only on request (QUILLOR_UIA_CROSS_PROCESS=1): under Wine 8 this works, but UI Automation's
// client lets go of a proxy after every property it reads, so Wine's RPC race (see
// KeepIAccessibleRegistered) can deadlock the window's process at random.
TEST_F(UiaTest, AClientInAnotherProcessFindsTheControlsThroughUiAutomation) {
  const char* asked = std::getenv("QUILLOR_UIA_CROSS_PROCESS");
  if (!asked || std::string(asked) != "1")
    GTEST_SKIP() << "set QUILLOR_UIA_CROSS_PROCESS=1 to run it";
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring client(exe);
  client = client.substr(0, client.find_last_of(L"\\/") + 1) + L"uia_client.exe";
  std::wstring command =
      L"\"" + client + L"\" " + std::to_wstring(reinterpret_cast<uintptr_t>(window()));

  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inherit, 0));
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process));
  CloseHandle(write_end);
  std::string output;
  std::thread reader([&] {
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0)
      output.append(buffer, got);
  });
  // The client's requests reach this thread's window and the bridge's message window.
  bool in_time = PumpUntil(
      [&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, process.hProcess);
  if (!in_time)
    TerminateProcess(process.hProcess, 1);
  reader.join();
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(read_end);
  // The console's text mode ends lines with CR LF.
  std::erase(output, '\r');
  ASSERT_TRUE(in_time) << output;
  ASSERT_EQ(code, 0u) << output;
  ExpectTheControlsIn(output);
  // What the platform's client could do beyond reading, for the record.
  std::cout << output;
  if (output.find("acted\n") != std::string::npos) {
    EXPECT_EQ(static_cast<CRichEditUI*>(Find("token_edit"))->GetText(), "uia-token");
    EXPECT_TRUE(PumpUntil([&] { return notifier_.Count("click", Find("login_button")) == 1; }));
  } else {
    EXPECT_NE(output.find("act: ended with"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace ui
