#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/accessibility.h"
#include "ui/accessibletree.h"
#include "ui/uidefs.h"
#include "ui/win32msaaaccessible.h"
#include "ui/win32windowhost.h"

struct IAccessible;
struct IRawElementProviderSimple;

namespace ui {

// UTF-8 text as a BSTR (SysAllocStringLen) for COM answers; the caller frees it.
wchar_t* Bstr(std::string_view utf8);

class CControlUI;
class CPaintManagerUI;
class UiaRootProvider;
class UiaControlProvider;

// The window's controls for UI Automation (Windows): a provider for the window's content (the
// fragment root under the window's own HWND provider) and one fragment per exposed control, with
// its control type from the role, name, AutomationId (the control's name), enabled, focus and
// password properties, bounding rectangle on the screen and patterns: Invoke for buttons, Toggle
// for check boxes and switches, SelectionItem for options, list items and pages, Selection for
// lists and tab layouts, Value for edits (a masked edit's value gives one '*' per character,
// never its text) and ExpandCollapse for drop-downs. Acting through a pattern acts as a user
// would, and only where a user could (AccessibleTree::CanAct): Invoke clicks the control once
// the call has returned, SetValue puts the text in the way typed text goes in. Which controls
// are exposed is the AccessibleTree's to say.
//
// Providers are made when a client first asks for them. The paint manager's changes (through
// the window host) become UI Automation events while clients listen: focus changes, property
// changes (name, enabled, focus, toggle, selection, expansion, value) and structure changes.
//
// Threads: UI Automation calls providers from its own threads. Every call that arrives off the
// window's thread is sent to it (SendMessage to a message-only window of the bridge) and
// answered there, which a thread also does while it waits in SendMessage or in COM's modal
// loop; the window's thread must pump messages. The providers do not ask for UI Automation's
// COM threading: Wine 8's UI Automation deadlocks under it as soon as a client steps from the
// root to a child. A provider whose control has gone, or whose window has, answers
// UIA_E_ELEMENTNOTAVAILABLE.
//
// The same controls answer Microsoft Active Accessibility's clients through IAccessible objects
// (MsaaPeer): WM_GETOBJECT with OBJID_CLIENT gives the client area's.
//
// The window host makes the bridge with its window (Win32WindowHost through the factory it is
// given, ForHost), passes WM_GETOBJECT to OnGetObject, the paint manager's changes to
// OnAccessibleEvent and OnControlRemoved, and calls Detach while the window still exists
// (WM_DESTROY). All of these on the window's thread, after CoInitializeEx (or OleInitialize)
// there.
class Win32AccessibilityBridge : public Win32WindowHost::Accessibility,
                                 public AccessibleTree::Delegate {
 public:
  // Converts a rectangle of content pixels to screen pixels.
  using ToScreen = std::function<Rect(const Rect& content)>;

  // The bridge of a host's window: what Win32WindowHost::SetAccessibilityFactory takes.
  static std::unique_ptr<Win32AccessibilityBridge> ForHost(Win32WindowHost* host);

  // `window` is the HWND whose client area shows the paint manager's content.
  Win32AccessibilityBridge(CPaintManagerUI* manager, void* window, ToScreen to_screen);
  ~Win32AccessibilityBridge() override;
  Win32AccessibilityBridge(const Win32AccessibilityBridge&) = delete;
  Win32AccessibilityBridge& operator=(const Win32AccessibilityBridge&) = delete;

  // ---- Win32WindowHost::Accessibility
  // WM_GETOBJECT: true, with the message's result in `*result`, when UI Automation asks for the
  // window's root (UiaRootObjectId) or MSAA for the client area (OBJID_CLIENT); false for every
  // other object id, which the window passes on to DefWindowProc.
  bool OnGetObject(uintptr_t wparam, intptr_t lparam, intptr_t* result) override;
  // From the window host (see WindowHost).
  void OnAccessibleEvent(CControlUI* control, AccessibleEvent event) override;
  void OnControlRemoved(CControlUI* control) override;
  // The window is going: UI Automation lets go of the window's providers, and every provider is
  // told its control is gone and answers nothing more.
  void Detach() override;

  // The window's root provider (what OnGetObject hands out), with a reference for the caller, or
  // null once detached: for a test's client that calls providers as UI Automation does.
  IRawElementProviderSimple* RootProviderForTesting();
  // The client area's IAccessible (what OnGetObject hands out for OBJID_CLIENT), with a reference
  // for the caller, or null once detached.
  IAccessible* RootAccessibleForTesting();

  // Runs `call` on `thread` and gives its result: directly when called there, else through
  // SendMessage to `message_window` (a bridge's), which the thread answers while it pumps
  // messages or waits in SendMessage or COM's modal loop. `gone` once the window is.
  static long CallOnThread(void* message_window, unsigned long thread, std::function<long()> call,
                           long gone);

  // ---- for the providers (internal; the window's thread)
  AccessibleTree& tree() { return tree_; }
  CPaintManagerUI* manager() const { return tree_.manager(); }
  void* window() const { return window_; }
  // The provider of a control (made on first use), of the root for null; null once detached.
  IRawElementProviderSimple* ProviderFor(CControlUI* control);
  // The IAccessible of a control (made on first use), of the client area for null; no
  // reference added; null once detached.
  IAccessible* AccessibleFor(CControlUI* control);
  void* message_window() const { return message_window_; }
  unsigned long thread() const { return thread_; }
  Rect ScreenRect(CControlUI* control) const;
  // Window pixels of a point on the screen.
  Point ContentPoint(double x, double y) const;
  // Does the control's action after the current call has returned, as a user's click does.
  void PostAction(CControlUI* control);
  void RunPostedActions();
  int NextRuntimeId() { return ++last_runtime_id_; }

 private:
  // AccessibleTree::Delegate
  std::unique_ptr<AccessiblePeer> CreatePeer(CControlUI* control) override;
  void OnStatesChanged(CControlUI* control, uint32_t changed, uint32_t now) override;
  void OnNameChanged(CControlUI* control) override;
  void OnTextChanged(CControlUI* control, int at, const std::string& removed,
                     const std::string& inserted) override;
  void OnCaretMoved(CControlUI* control, int caret) override {
    (void)control;
    (void)caret;
  }
  void OnChildRemoved(CControlUI* parent, size_t index, CControlUI* child) override;
  void OnChildAdded(CControlUI* parent, size_t index, CControlUI* child, bool is_new) override;

  UiaControlProvider* ControlProviderFor(CControlUI* control);

  void* window_;                // HWND
  void* message_window_;        // HWND: calls from other threads and posted actions arrive here
  const unsigned long thread_;  // the window's
  ToScreen to_screen_;
  UiaRootProvider* root_;                // one reference held; null once detached
  std::unique_ptr<MsaaPeer> msaa_root_;  // made when a client first asks
  std::vector<CControlUI*> posted_actions_;
  int last_runtime_id_ = 0;
  AccessibleTree tree_;
};

}  // namespace ui
