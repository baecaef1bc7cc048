/*
 * Gives each exposed control, and the window's client area, an MSAA IAccessible object
 * (MsaaAccessible) that an MsaaPeer owns and the bridge makes on first use. Every IAccessible
 * method first checks its out-parameters on the caller's thread, then runs its body on the
 * window's thread through OnWindowThread, which answers kGone once the bridge or its paint manager
 * is no longer there. OnTarget turns a VARIANT child id into the object's own control or its
 * numbered child among the AccessibleTree's exposed children. Actions go through
 * AccessibleTree::CanAct and the paint manager, as a user's input would. The peer's destructor
 * disconnects the object and drops its reference, so clients still holding one get kGone.
 */
#include "ui/win32msaaaccessible.h"

#include <string>
#include <utility>
#include <vector>

#include "base/utfconvert.h"
#include "ui/accessibletree.h"
#include "ui/control.h"
#include "ui/paintmanager.h"
#include "ui/richedit.h"
#include "ui/win32accessibilitybridge.h"

// After the toolkit's headers, so that windows.h's macros leave their names alone.
#include <windows.h>
// After windows.h, which they need.
#include <ole2.h>
#include <oleacc.h>
#include <oleauto.h>

namespace ui {

namespace {

// The answer of every call on an object whose control or window has gone; OnWindowThread gives it
// once bridge_ is cleared.
constexpr HRESULT kGone = CO_E_OBJNOTCONNECTED;
// Where a user could not act now (disabled, under an overlay, read-only).
constexpr HRESULT kCannotAct = E_ACCESSDENIED;

// Roles with no MSAA counterpart of their own become a pane; the return after the switch covers
// values outside the listed cases.
LONG RoleFor(AccessibleRole role) {
  using R = AccessibleRole;
  switch (role) {
    case R::kNone:
    case R::kPanel:
    case R::kScrollPane:
      return ROLE_SYSTEM_PANE;
    case R::kLabel:
    case R::kNotification:
      return ROLE_SYSTEM_STATICTEXT;
    case R::kPushButton:
    case R::kToggleButton:  // pressed while on, as UI Automation's button with Toggle
      return ROLE_SYSTEM_PUSHBUTTON;
    case R::kRadioButton:
      return ROLE_SYSTEM_RADIOBUTTON;
    case R::kCheckBox:
      return ROLE_SYSTEM_CHECKBUTTON;
    case R::kText:
    case R::kPasswordText:
      return ROLE_SYSTEM_TEXT;
    case R::kComboBox:
      return ROLE_SYSTEM_COMBOBOX;
    case R::kList:
      return ROLE_SYSTEM_LIST;
    case R::kListItem:
      return ROLE_SYSTEM_LISTITEM;
    case R::kPageTabList:
      return ROLE_SYSTEM_PAGETABLIST;
    case R::kPageTab:
      return ROLE_SYSTEM_PAGETAB;
    case R::kDialog:
      return ROLE_SYSTEM_DIALOG;
    case R::kAlert:
      return ROLE_SYSTEM_ALERT;
  }
  return ROLE_SYSTEM_PANE;
}

// Roles that are selected rather than checked or pressed; get_accSelection, accSelect and StateFor
// all rely on this list.
bool IsSelectable(AccessibleRole role) {
  return role == AccessibleRole::kRadioButton || role == AccessibleRole::kListItem ||
         role == AccessibleRole::kPageTab;
}

// Builds MSAA state bits from the toolkit's state flags and role. For example, an enabled,
// focusable, checked check box that is visible but not showing gives STATE_SYSTEM_FOCUSABLE |
// STATE_SYSTEM_OFFSCREEN | STATE_SYSTEM_CHECKED.
LONG StateFor(CControlUI* control) {
  uint32_t states = control->GetAccessibleStates();
  AccessibleRole role = control->GetAccessibleRole();
  LONG state = 0;
  if (!(states & kAccessibleEnabled))
    state |= STATE_SYSTEM_UNAVAILABLE;
  if (states & kAccessibleFocusable)
    state |= STATE_SYSTEM_FOCUSABLE;
  if (states & kAccessibleFocused)
    state |= STATE_SYSTEM_FOCUSED;
  // Invisible wins over off-screen: OFFSCREEN is set only for a visible control that is not
  // showing.
  if (!(states & kAccessibleVisible))
    state |= STATE_SYSTEM_INVISIBLE;
  else if (!(states & kAccessibleShowing))
    state |= STATE_SYSTEM_OFFSCREEN;
  if (role == AccessibleRole::kPasswordText)
    state |= STATE_SYSTEM_PROTECTED;
  // Read-only is only reported for controls backed by an edit; other controls are not editable by
  // nature.
  if (AccessibleTree::EditOf(control) && !(states & kAccessibleEditable))
    state |= STATE_SYSTEM_READONLY;
  // A switch reports pressed, while check boxes and options report checked, so each role gets the
  // state clients expect of it.
  if (role == AccessibleRole::kToggleButton && (states & kAccessibleChecked))
    state |= STATE_SYSTEM_PRESSED;
  else if (role == AccessibleRole::kCheckBox || role == AccessibleRole::kRadioButton) {
    if (states & kAccessibleChecked)
      state |= STATE_SYSTEM_CHECKED;
  }
  if (IsSelectable(role) || (states & kAccessibleSelectable))
    state |= STATE_SYSTEM_SELECTABLE;
  // Selected is only reported where selectable is, so a selected-state bit on another control is
  // not passed on.
  if ((IsSelectable(role) || (states & kAccessibleSelectable)) && IsSelectedState(states))
    state |= STATE_SYSTEM_SELECTED;
  // Expanded or collapsed only for expandable controls, so a drop-down always reports one of the
  // two.
  if (states & kAccessibleExpandable)
    state |= states & kAccessibleExpanded ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED;
  if (states & kAccessibleModal)
    state |= STATE_SYSTEM_ALERT_HIGH;
  return state;
}

// The name of the control's default action, or empty when it has none.
std::wstring DefaultActionOf(CControlUI* control) {
  // The name follows the state: a checked check box offers "Uncheck", an open drop-down "Close".
  // accDoDefaultAction treats an empty name as having no action.
  uint32_t states = control->GetAccessibleStates();
  switch (control->GetAccessibleRole()) {
    case AccessibleRole::kPushButton:
      return control->GetAccessibleAction().empty() ? L"" : L"Press";
    case AccessibleRole::kToggleButton:
    case AccessibleRole::kCheckBox:
      return states & kAccessibleChecked ? L"Uncheck" : L"Check";
    case AccessibleRole::kRadioButton:
    case AccessibleRole::kListItem:
    case AccessibleRole::kPageTab:
      return L"Select";
    case AccessibleRole::kComboBox:
      return states & kAccessibleExpanded ? L"Close" : L"Open";
    default:
      return L"";
  }
}

// Selects an option, list item or page as UI Automation's SelectionItem.Select does.
HRESULT SelectItem(CControlUI* control) {
  // Selecting what is already selected succeeds without acting, so a repeated request fires no
  // second action.
  if (IsSelectedState(control->GetAccessibleStates()))
    return S_OK;
  // The program turns its pages as its flow goes; a client may read them, not skip ahead.
  if (control->GetAccessibleRole() == AccessibleRole::kPageTab)
    return kCannotAct;
  // The paint manager refusing the action reads as a user being unable to act.
  return control->GetManager()->DoAccessibleAction(control) ? S_OK : kCannotAct;
}

// Text for a BSTR out-parameter: S_FALSE with none when empty.
HRESULT GiveText(std::wstring_view text, BSTR* out) {
  *out = text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  // The caller owns the BSTR; an empty text gives a null BSTR with S_FALSE, as MSAA expects for a
  // missing property.
  return text.empty() ? S_FALSE : S_OK;
}

// Child id CHILDID_SELF in a VT_I4 means the object itself.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// An object in a VARIANT, with a reference for the caller; VT_EMPTY for none.
void PutObject(IAccessible* object, VARIANT* out) {
  // VariantInit first, so a null object leaves the VARIANT as VT_EMPTY.
  VariantInit(out);
  if (!object)
    return;
  // The client gets its own reference; AccessibleFor adds none.
  object->AddRef();
  out->vt = VT_DISPATCH;
  out->pdispVal = object;
}

// ---- The object.

class MsaaAccessible final : public IAccessible {
 public:
  // The message window and thread are copied here so OnWindowThread can reach the window's thread
  // without touching bridge_ off that thread.
  MsaaAccessible(Win32AccessibilityBridge* bridge, CControlUI* control)
      : bridge_(bridge),
        control_(control),
        message_window_(bridge->message_window()),
        thread_(bridge->thread()) {}

  // The window's thread.
  void Disconnect() {
    // With both cleared, every later call answers kGone through OnWindowThread, and a client-area
    // object stops reporting the client area.
    bridge_ = nullptr;
    control_ = nullptr;
    // Remote clients' proxies answer that it is gone.
    CoDisconnectObject(static_cast<IAccessible*>(this), 0);
  }

  // IUnknown: the last Release may come from any thread.
  ULONG STDMETHODCALLTYPE AddRef() override {
    // Interlocked, because clients may AddRef and Release from any thread.
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = static_cast<ULONG>(InterlockedDecrement(&refs_));
    // The destructor is private, so only the last Release deletes the object.
    if (left == 0)
      delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    // One object serves IUnknown, IDispatch and IAccessible through the same pointer, which keeps
    // COM's identity rule.
    if (iid != IID_IUnknown && iid != IID_IDispatch && iid != __uuidof(IAccessible))
      return E_NOINTERFACE;
    *out = static_cast<IAccessible*>(this);
    AddRef();
    return S_OK;
  }

  // IDispatch: no type information; clients call IAccessible's methods directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // No type library is given, so IDispatch's other methods answer E_NOTIMPL.
    if (!count)
      return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible: the tree.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return OnWindowThread([this, out](Win32AccessibilityBridge* bridge) -> HRESULT {
      // A null control_ marks the client area, whose parent is the standard window object that the
      // system builds for OBJID_WINDOW.
      if (!control_) {
        // The client area's parent is the window's own object.
        return AccessibleObjectFromWindow(static_cast<HWND>(bridge->window()), OBJID_WINDOW,
                                          IID_IDispatch, reinterpret_cast<void**>(out));
      }
      // ExposedParent gives null for top-level controls, and AccessibleFor(null) is the client
      // area's object; a null result here means the bridge has detached.
      IAccessible* parent = bridge->AccessibleFor(bridge->tree().ExposedParent(control_));
      if (!parent)
        return kGone;
      parent->AddRef();
      *out = parent;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* out) override {
    if (!out)
      return E_POINTER;
    *out = 0;
    // Counts the exposed children the tree lists for control_, null standing for the client area.
    return OnWindowThread([this, out](Win32AccessibilityBridge* bridge) {
      *out = static_cast<LONG>(bridge->tree().ChildrenOf(control_).size());
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    // Only positive VT_I4 ids name children; CHILDID_SELF is the object itself, not a child.
    if (child.vt != VT_I4 || child.lVal == CHILDID_SELF)
      return E_INVALIDARG;
    // `child` is captured by reference, which holds because CallOnThread returns only after the
    // call has run.
    return OnWindowThread([this, &child, out](Win32AccessibilityBridge* bridge) {
      CControlUI* target = ChildAt(bridge, child.lVal);
      IAccessible* object = target ? bridge->AccessibleFor(target) : nullptr;
      if (!object)
        return E_INVALIDARG;
      object->AddRef();
      *out = object;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* out) override {
    if (!out)
      return E_POINTER;
    VariantInit(out);
    // First and last child come from the object's children; next and previous come from its
    // siblings under ExposedParent. With siblings [a, b, c], NAVDIR_NEXT from b gives c, and from
    // c gives nothing (S_FALSE, VT_EMPTY).
    return OnTarget(start, [direction, out](Win32AccessibilityBridge* bridge, CControlUI* target) {
      AccessibleTree& tree = bridge->tree();
      CControlUI* found = nullptr;
      if (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD) {
        const std::vector<CControlUI*>& children = tree.ChildrenOf(target);
        if (!children.empty())
          found = direction == NAVDIR_FIRSTCHILD ? children.front() : children.back();
      } else if (target && (direction == NAVDIR_NEXT || direction == NAVDIR_PREVIOUS)) {
        const std::vector<CControlUI*>& siblings = tree.ChildrenOf(tree.ExposedParent(target));
        for (size_t i = 0; i < siblings.size(); ++i) {
          if (siblings[i] != target)
            continue;
          if (direction == NAVDIR_NEXT && i + 1 < siblings.size())
            found = siblings[i + 1];
          else if (direction == NAVDIR_PREVIOUS && i > 0)
            found = siblings[i - 1];
        }
      } else {
        return E_INVALIDARG;
      }
      PutObject(found ? bridge->AccessibleFor(found) : nullptr, out);
      return found ? S_OK : S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
    if (!out)
      return E_POINTER;
    VariantInit(out);
    return OnWindowThread([this, x, y, out](Win32AccessibilityBridge* bridge) {
      AccessibleTree& tree = bridge->tree();
      // The screen point is turned into content pixels before asking the tree which exposed
      // control lies there.
      Point pt = bridge->ContentPoint(x, y);
      CControlUI* hit = tree.ExposedControlAt(pt.x, pt.y);
      // With no control hit, only the client area's own object claims a point inside its client
      // rectangle, which it reports as itself; a control's object answers S_FALSE.
      if (!hit) {
        POINT screen{x, y};
        RECT client{};
        HWND window = static_cast<HWND>(bridge->window());
        ScreenToClient(window, &screen);
        GetClientRect(window, &client);
        if (control_ || !PtInRect(&client, screen))
          return S_FALSE;
      }
      // Only the object itself or what lies below it.
      for (CControlUI* c = hit; c != control_; c = tree.ExposedParent(c)) {
        if (!c)
          return S_FALSE;
      }
      // Hitting the object itself is reported as CHILDID_SELF, not as a separate object.
      if (hit == control_) {
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
      } else {
        PutObject(bridge->AccessibleFor(hit), out);
      }
      return S_OK;
    });
  }

  // IAccessible: what a control is.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return OnTarget(child, [out](Win32AccessibilityBridge* bridge, CControlUI* target) {
      if (!target) {
        // The client area's name is the window's title, cut to 255 characters.
        wchar_t title[256] = L"";
        GetWindowTextW(static_cast<HWND>(bridge->window()), title, 256);
        return GiveText(title, out);
      }
      // The toolkit holds names in UTF-8; the UTF-16 form is read as wchar_t, which is 16 bits on
      // Windows.
      std::u16string name = base::UTF8ToUTF16(target->GetAccessibleName());
      return GiveText({reinterpret_cast<const wchar_t*>(name.data()), name.size()}, out);
    });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return OnTarget(child, [out](Win32AccessibilityBridge*, CControlUI* target) -> HRESULT {
      // Only edit-backed controls have a value; any other answers DISP_E_MEMBERNOTFOUND.
      CRichEditUI* edit = target ? AccessibleTree::EditOf(target) : nullptr;
      if (!edit)
        return DISP_E_MEMBERNOTFOUND;
      // A masked edit's text is one '*' a character: only its length is known.
      *out = Bstr(edit->GetAccessibleText());
      return S_OK;
    });
  }
  // Descriptions, help and shortcuts are not offered: S_FALSE with a null BSTR.
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* out) override { return None(out); }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override { return None(out); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    if (!file || !topic)
      return E_POINTER;
    *topic = -1;
    return None(file);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* out) override {
    return None(out);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
    if (!out)
      return E_POINTER;
    VariantInit(out);
    return OnTarget(child, [out](Win32AccessibilityBridge*, CControlUI* target) {
      out->vt = VT_I4;
      // The client area reports ROLE_SYSTEM_CLIENT; controls report their mapped role.
      out->lVal = target ? RoleFor(target->GetAccessibleRole()) : ROLE_SYSTEM_CLIENT;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
    if (!out)
      return E_POINTER;
    VariantInit(out);
    return OnTarget(child, [out](Win32AccessibilityBridge* bridge, CControlUI* target) {
      out->vt = VT_I4;
      // The client area is always focusable and is focused when the window holds keyboard focus;
      // GetFocus gives that answer because this runs on the window's thread.
      out->lVal =
          target ? StateFor(target)
                 : (GetFocus() == static_cast<HWND>(bridge->window()) ? STATE_SYSTEM_FOCUSED : 0) |
                       STATE_SYSTEM_FOCUSABLE;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* x, LONG* y, LONG* width, LONG* height,
                                        VARIANT child) override {
    if (!x || !y || !width || !height)
      return E_POINTER;
    *x = *y = *width = *height = 0;
    return OnTarget(child, [=](Win32AccessibilityBridge* bridge, CControlUI* target) {
      Rect rc;
      if (target) {
        // An invisible control has no location: S_FALSE with all four values left at zero.
        if (!target->IsVisible())
          return S_FALSE;
        rc = bridge->ScreenRect(target);
      } else {
        HWND window = static_cast<HWND>(bridge->window());
        RECT client{};
        GetClientRect(window, &client);
        // Two points: the client rectangle's corners are mapped to screen coordinates.
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
        rc = Rect{client.left, client.top, client.right, client.bottom};
      }
      *x = rc.left;
      *y = rc.top;
      *width = rc.width();
      *height = rc.height();
      return S_OK;
    });
  }
  // The focused control when it is this object (CHILDID_SELF) or lies below it.
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
    if (!out)
      return E_POINTER;
    VariantInit(out);
    return OnWindowThread([this, out](Win32AccessibilityBridge* bridge) {
      AccessibleTree& tree = bridge->tree();
      CControlUI* focus = bridge->manager()->GetFocus();
      // A focused control the tree does not expose is stood for by its nearest exposed ancestor.
      if (focus && !AccessibleTree::IsExposed(focus))
        focus = tree.ExposedParent(focus);
      if (!focus)
        return S_FALSE;
      if (focus == control_) {
        out->vt = VT_I4;
        out->lVal = CHILDID_SELF;
        return S_OK;
      }
      // Checks the focus lies below this object; for the client area (null control_) the climb
      // ends at null, which matches, so any exposed focus counts.
      for (CControlUI* c = tree.ExposedParent(focus); c != control_; c = tree.ExposedParent(c)) {
        if (!c)
          return S_FALSE;
      }
      PutObject(bridge->AccessibleFor(focus), out);
      return S_OK;
    });
  }
  // The selected child of a list, option group or tab layout (one at a time).
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
    if (!out)
      return E_POINTER;
    VariantInit(out);
    return OnWindowThread([this, out](Win32AccessibilityBridge* bridge) {
      // Reports the first selected selectable child only; one selection at a time is assumed.
      for (CControlUI* child : bridge->tree().ChildrenOf(control_)) {
        if (IsSelectable(child->GetAccessibleRole()) &&
            IsSelectedState(child->GetAccessibleStates())) {
          PutObject(bridge->AccessibleFor(child), out);
          return S_OK;
        }
      }
      return S_FALSE;
    });
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return OnTarget(child, [out](Win32AccessibilityBridge*, CControlUI* target) {
      // The client area has no default action.
      return target ? GiveText(DefaultActionOf(target), out) : S_FALSE;
    });
  }

  // IAccessible: acting for a user.
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    // In order: a control with no default action is refused, then one a user could not act on now,
    // and only then is it acted on by role.
    return OnTarget(child, [](Win32AccessibilityBridge* bridge, CControlUI* target) -> HRESULT {
      if (!target || DefaultActionOf(target).empty())
        return DISP_E_MEMBERNOTFOUND;
      if (!AccessibleTree::CanAct(target))
        return kCannotAct;
      switch (target->GetAccessibleRole()) {
        case AccessibleRole::kPushButton:
          // The click once the call has returned, so that whatever it opens does not hold the
          // client.
          bridge->PostAction(target);
          return S_OK;
        case AccessibleRole::kRadioButton:
        case AccessibleRole::kListItem:
        case AccessibleRole::kPageTab:
          // SelectItem refuses page tabs and succeeds at once for an item already selected.
          return SelectItem(target);
        default:  // a check box or switch toggles, a drop-down opens or closes
          return target->GetManager()->DoAccessibleAction(target) ? S_OK : kCannotAct;
      }
    });
  }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    // The BSTR is converted before going to the window's thread; a null BSTR stands for empty
    // text, and `text` stays alive because the call is synchronous.
    std::string text = value ? base::UTF16ToUTF8(std::u16string_view(
                                   reinterpret_cast<const char16_t*>(value), SysStringLen(value)))
                             : std::string();
    return OnTarget(child, [&text](Win32AccessibilityBridge*, CControlUI* target) -> HRESULT {
      if (!target || !AccessibleTree::EditOf(target))
        return DISP_E_MEMBERNOTFOUND;
      // Goes the way typed text goes in; a refusal reads as a user being unable to act.
      return AccessibleTree::ReplaceEditText(target, text) ? S_OK : kCannotAct;
    });
  }
  // Names come from the program and cannot be set by a client.
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    if (flags & ~(SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION))
      return E_INVALIDARG;  // one item at a time: no extending or removing
    return OnTarget(child, [flags](Win32AccessibilityBridge*, CControlUI* target) -> HRESULT {
      if (!target)
        return E_INVALIDARG;
      if (!AccessibleTree::CanAct(target))
        return kCannotAct;
      // Focus is taken before selection, and only by a focusable control, the way keyboard focus
      // would move there.
      if (flags & SELFLAG_TAKEFOCUS) {
        if (!(target->GetAccessibleStates() & kAccessibleFocusable))
          return kCannotAct;
        target->GetManager()->FocusByKeyboard(target);
      }
      // Adding to the selection is treated as taking it, since one item is selected at a time.
      if (flags & (SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION)) {
        if (!IsSelectable(target->GetAccessibleRole()))
          return E_INVALIDARG;
        return SelectItem(target);
      }
      return S_OK;
    });
  }

 private:
  // Private, so that the object ends only through Release.
  ~MsaaAccessible() = default;

  // Runs `f(bridge)` on the window's thread while the object's control (or window) is there.
  template <typename F>
  HRESULT OnWindowThread(F f) {
    // bridge_ and the manager are checked on the window's thread, the only thread that touches
    // bridge_; `f` is captured by reference since CallOnThread returns after running it.
    return Win32AccessibilityBridge::CallOnThread(
        message_window_, thread_,
        [this, &f]() -> long { return bridge_ && bridge_->manager() ? f(bridge_) : kGone; }, kGone);
  }
  // Runs `f(bridge, target)` for the object itself or its child numbered `child` (1 the first):
  // the target is null for the client area.
  template <typename F>
  HRESULT OnTarget(const VARIANT& child, F f) {
    // Non-VT_I4 child ids are refused before any hop to the window's thread.
    if (child.vt != VT_I4)
      return E_INVALIDARG;
    return OnWindowThread([this, &child, &f](Win32AccessibilityBridge* bridge) -> HRESULT {
      if (IsSelf(child))
        return f(bridge, control_);
      CControlUI* target = ChildAt(bridge, child.lVal);
      return target ? f(bridge, target) : E_INVALIDARG;
    });
  }
  // Child ids count from 1: with three children, id 3 gives children[2], while 0 or 4 give null,
  // which callers turn into E_INVALIDARG.
  CControlUI* ChildAt(Win32AccessibilityBridge* bridge, LONG id) const {
    const std::vector<CControlUI*>& children = bridge->tree().ChildrenOf(control_);
    if (id < 1 || static_cast<size_t>(id) > children.size())
      return nullptr;
    return children[static_cast<size_t>(id - 1)];
  }
  // Gives S_FALSE with a null BSTR for a property the object does not have.
  static HRESULT None(BSTR* out) {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return S_FALSE;
  }

  // Starts at 1 for the reference the MsaaPeer holds and releases in its destructor.
  LONG refs_ = 1;
  Win32AccessibilityBridge* bridge_;  // the window's thread only, as is control_
  CControlUI* control_;               // null for the client area
  // Constant copies, readable from any thread that calls in.
  void* const message_window_;
  const unsigned long thread_;
};

}  // namespace

// The peer holds the object's first reference.
MsaaPeer::MsaaPeer(Win32AccessibilityBridge* bridge, CControlUI* control)
    : object_(new MsaaAccessible(bridge, control)) {}

MsaaPeer::~MsaaPeer() {
  // Disconnect comes before Release, so clients still holding references, in or out of process,
  // get kGone rather than a dangling control.
  static_cast<MsaaAccessible*>(object_)->Disconnect();
  object_->Release();
}

}  // namespace ui
