#pragma once

struct IAccessible;

namespace ui {

class CControlUI;
class Win32AccessibilityBridge;

// The window's controls for Microsoft Active Accessibility (Windows), beside UI Automation: older
// assistive technology, and clients on platforms whose UI Automation client cannot act (Wine 8's
// pattern functions are stubs), reach the same AccessibleTree through IAccessible. One object
// stands for the window's client area (OBJID_CLIENT), one for each exposed control; children are
// objects of their own (get_accChild), and a child id also names the object's n-th child.
//
// What each answers follows the UI Automation provider of the same control: the role from the
// control type (ROLE_SYSTEM_PUSHBUTTON for buttons, TEXT for edits ...), the states (focused,
// focusable, unavailable, protected for a masked edit, checked, selected ...), an edit's value
// (a masked edit's gives one '*' per character, never its text), the screen rectangle, the
// focus and the selection. Acting is as a user would, and only where a user could:
// put_accValue puts the text in as typed text goes in (as SetValue), accDoDefaultAction does
// what Invoke, Toggle, Select or Expand/Collapse do (a button's click once the call has
// returned), accSelect with SELFLAG_TAKEFOCUS focuses, with SELFLAG_TAKESELECTION selects.
//
// Threads: every call runs on the window's thread as the providers' calls do. An object whose
// control has gone, or whose window has, answers CO_E_OBJNOTCONNECTED; remote clients holding
// it are cut off (CoDisconnectObject).
//
// The bridge keeps one MsaaPeer for the client area and one for each control a client has seen.
class MsaaPeer {
 public:
  // `control` null: the window's client area. On the window's thread.
  MsaaPeer(Win32AccessibilityBridge* bridge, CControlUI* control);
  // The object answers from now on that it is gone; clients may still hold it.
  ~MsaaPeer();
  MsaaPeer(const MsaaPeer&) = delete;
  MsaaPeer& operator=(const MsaaPeer&) = delete;

  // No reference added.
  IAccessible* object() const { return object_; }

 private:
  IAccessible* object_;  // one reference held
};

}  // namespace ui
