#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/accessibility.h"

namespace ui {

class CControlUI;
class CPaintManagerUI;
class CRichEditUI;

// What stands for one control on the platform's side (an ATK object, a UI Automation provider).
// The tree owns one for each control a client has seen and destroys it when the control goes.
class AccessiblePeer {
 public:
  virtual ~AccessiblePeer() = default;
  // The control left the window, or the window is going: the object may still be held by
  // clients, but from now on it answers that it is gone. Called once, just before the peer is
  // destroyed.
  virtual void Disconnect() = 0;
};

// The window's controls as assistive technology sees them, whatever the platform: which
// controls are exposed and how they nest, and what clients were last told of each (children,
// states, an edit's text and caret), from which the paint manager's changes become the
// platform's events. The platform bridges (GtkAccessibilityBridge, Win32AccessibilityBridge)
// make the objects and raise the events through a Delegate.
//
// Exposed are the visible controls with a role; a visible control without one (a decoration)
// is replaced by its own exposed children. The window is the root, under null.
//
// A control is tracked from the moment its peer is made (PeerFor), that is once a client has
// seen it; changes to controls no client has seen are not told, so nothing is spent while no
// assistive technology runs. Main thread only.
class AccessibleTree {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // The peer of a control a client sees for the first time. Its exposed parent has one
    // already (unless the parent is the window).
    virtual std::unique_ptr<AccessiblePeer> CreatePeer(CControlUI* control) = 0;
    // `changed` holds the state flags that differ from what was last told, `now` all of them.
    virtual void OnStatesChanged(CControlUI* control, uint32_t changed, uint32_t now) = 0;
    // The control's accessible name may have changed.
    virtual void OnNameChanged(CControlUI* control) = 0;
    // An edit's text: `removed` was taken out and `inserted` put in at character `at` (offsets
    // and both strings as GetAccessibleText gives them: a masked edit's are masked).
    virtual void OnTextChanged(CControlUI* control, int at, const std::string& removed,
                               const std::string& inserted) = 0;
    virtual void OnCaretMoved(CControlUI* control, int caret) = 0;
    // `child` left `parent`'s children (null parent: the window) from position `index`, the
    // list being as it was told with the earlier changes of the same update applied.
    virtual void OnChildRemoved(CControlUI* parent, size_t index, CControlUI* child) = 0;
    // `child` (which has its peer) joined at `index`. `is_new`: a client had not seen it
    // before, so it is showing for the first time.
    virtual void OnChildAdded(CControlUI* parent, size_t index, CControlUI* child, bool is_new) = 0;
  };

  AccessibleTree(CPaintManagerUI* manager, Delegate* delegate);
  ~AccessibleTree();
  AccessibleTree(const AccessibleTree&) = delete;
  AccessibleTree& operator=(const AccessibleTree&) = delete;

  // Null once detached.
  CPaintManagerUI* manager() const { return manager_; }

  // ---- the paint manager's changes, passed on by the window host
  void OnAccessibleEvent(CControlUI* control, AccessibleEvent event);
  // The control leaves the window: out of every list of children told, and its peer
  // disconnected.
  void OnControlRemoved(CControlUI* control);
  // The window is going: every peer is disconnected, and the tree answers nothing more.
  void Detach();

  // ---- what clients are told
  // The peer of a control (made on first use, its exposed ancestors' first), or null for the
  // window and once detached.
  AccessiblePeer* PeerFor(CControlUI* control);
  // The peer when the control has one, without making it.
  AccessiblePeer* FindPeer(CControlUI* control) const;
  // The exposed children of a control (null: the window), as last told to clients.
  const std::vector<CControlUI*>& ChildrenOf(CControlUI* control);
  // The nearest exposed ancestor, or null for the window.
  CControlUI* ExposedParent(CControlUI* control) const;
  static bool IsExposed(CControlUI* control);
  // The deepest exposed control showing at the point (window pixels), the last painted first,
  // or null when only the window is there.
  CControlUI* ExposedControlAt(int x, int y);

  // ---- acting for a user
  // True while a user could act on the control: there, enabled, and not under an open overlay.
  static bool CanAct(CControlUI* control);
  // The control's edit, or null.
  static CRichEditUI* EditOf(CControlUI* control);
  // The edit when a user could type into it now (there, writable, not under an overlay).
  static CRichEditUI* WritableEdit(CControlUI* control);
  // Puts `text` in place of the edit's whole text the way typed text goes in: the limit, the
  // clean-up and the change notification apply. False where a user could not type.
  static bool ReplaceEditText(CControlUI* control, std::string_view text);

 private:
  struct Node {
    std::unique_ptr<AccessiblePeer> peer;
    std::vector<CControlUI*> children;
    bool children_known = false;
    uint32_t states = 0;
    std::string text;  // an edit's text as last told
    int caret = -1;
  };
  // The control's exposed children as they are now.
  std::vector<CControlUI*> ExposedChildren(CControlUI* control) const;
  bool IsTracked(CControlUI* control) const;
  void UpdateChildren(CControlUI* control);
  void UpdateStates(CControlUI* control);
  void UpdateText(CControlUI* control);

  CPaintManagerUI* manager_;
  Delegate* delegate_;
  std::map<CControlUI*, Node> nodes_;  // the window under null
  CControlUI* focused_ = nullptr;
};

}  // namespace ui
