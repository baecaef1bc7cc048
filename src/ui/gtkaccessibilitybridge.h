#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/accessibility.h"
#include "ui/accessibletree.h"
#include "ui/uidefs.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _AtkObject AtkObject;

namespace ui {

class CControlUI;
class CPaintManagerUI;

// The window's controls for assistive technology: one ATK object per exposed control, below the
// drawing area's own accessible object, which GTK exports over AT-SPI (at-spi2-atk) with the rest
// of the window. Each object gives its control's role, name, states, extents on the screen and
// action; an edit also gives its text and caret (a masked one only its number of characters) and
// takes text. Which controls are exposed, and what of their changes is told, is the
// AccessibleTree's to say (the rules every platform shares).
//
// Objects are made when a client first asks for them, so nothing is spent while no assistive
// technology runs. The paint manager's changes (through the window host) become ATK's events:
// focus, state changes, name changes, text inserted and removed, caret moves, and children added
// or removed when pages and overlays come and go. Main thread only.
class GtkAccessibilityBridge : public AccessibleTree::Delegate {
 public:
  // Converts a rectangle of content pixels to the screen's (`on_screen`) or the window's logical
  // coordinates.
  using ToScreen = std::function<Rect(const Rect& content, bool on_screen)>;

  // A drawing area whose accessible object is the root of the controls' objects. The bridge
  // attached to it answers for it.
  static GtkWidget* CreateCanvas();

  GtkAccessibilityBridge(CPaintManagerUI* manager, GtkWidget* canvas, ToScreen to_screen);
  ~GtkAccessibilityBridge() override;
  GtkAccessibilityBridge(const GtkAccessibilityBridge&) = delete;
  GtkAccessibilityBridge& operator=(const GtkAccessibilityBridge&) = delete;

  // From the window host (see WindowHost).
  void OnAccessibleEvent(CControlUI* control, AccessibleEvent event);
  void OnControlRemoved(CControlUI* control);
  // The window is going: every object is told its control is gone and answers nothing more.
  void Detach();

  // ---- for the ATK objects (internal)
  // The object of a control (made on first use; the bridge keeps it), or of the canvas for null.
  AtkObject* ObjectFor(CControlUI* control);
  // The exposed children of a control (null: the canvas), as last told to clients.
  const std::vector<CControlUI*>& ChildrenOf(CControlUI* control) {
    return tree_.ChildrenOf(control);
  }
  Rect ScreenRect(CControlUI* control, bool on_screen) const;

 private:
  // AccessibleTree::Delegate
  std::unique_ptr<AccessiblePeer> CreatePeer(CControlUI* control) override;
  void OnStatesChanged(CControlUI* control, uint32_t changed, uint32_t now) override;
  void OnNameChanged(CControlUI* control) override;
  void OnTextChanged(CControlUI* control, int at, const std::string& removed,
                     const std::string& inserted) override;
  void OnCaretMoved(CControlUI* control, int caret) override;
  void OnChildRemoved(CControlUI* parent, size_t index, CControlUI* child) override;
  void OnChildAdded(CControlUI* parent, size_t index, CControlUI* child, bool is_new) override;

  GtkWidget* canvas_;
  ToScreen to_screen_;
  AccessibleTree tree_;
};

}  // namespace ui
