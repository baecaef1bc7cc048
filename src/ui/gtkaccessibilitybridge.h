#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/accessibility.h"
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
// takes text. Controls with no role (decorations) are left out and their children take their
// place; hidden controls are left out.
//
// Objects are made when a client first asks for them, so nothing is spent while no assistive
// technology runs. The paint manager's changes (through the window host) become ATK's events:
// focus, state changes, name changes, text inserted and removed, caret moves, and children added
// or removed when pages and overlays come and go. Main thread only.
class GtkAccessibilityBridge {
 public:
  // Converts a rectangle of content pixels to the screen's (`on_screen`) or the window's logical
  // coordinates.
  using ToScreen = std::function<Rect(const Rect& content, bool on_screen)>;

  // A drawing area whose accessible object is the root of the controls' objects. The bridge
  // attached to it answers for it.
  static GtkWidget* CreateCanvas();

  GtkAccessibilityBridge(CPaintManagerUI* manager, GtkWidget* canvas, ToScreen to_screen);
  ~GtkAccessibilityBridge();
  GtkAccessibilityBridge(const GtkAccessibilityBridge&) = delete;
  GtkAccessibilityBridge& operator=(const GtkAccessibilityBridge&) = delete;

  // From the window host (see WindowHost).
  void OnAccessibleEvent(CControlUI* control, AccessibleEvent event);
  void OnControlRemoved(CControlUI* control);
  // The window is going: every object is told its control is gone and answers nothing more.
  void Detach();

  // ---- for the ATK objects (internal)
  CPaintManagerUI* manager() const { return manager_; }
  // The object of a control (made on first use; the bridge keeps it), or of the canvas for null.
  AtkObject* ObjectFor(CControlUI* control);
  // The exposed children of a control (null: the canvas), as last told to clients.
  const std::vector<CControlUI*>& ChildrenOf(CControlUI* control);
  Rect ScreenRect(CControlUI* control, bool on_screen) const;

 private:
  struct Node {
    AtkObject* object = nullptr;  // one reference held
    std::vector<CControlUI*> children;
    bool children_known = false;
    uint32_t states = 0;
    std::string text;  // an edit's text as last told
    int caret = -1;
  };
  // The control's exposed children: visible ones with a role, and in place of a visible one
  // without a role its own exposed children.
  std::vector<CControlUI*> ExposedChildren(CControlUI* control) const;
  // The nearest exposed ancestor, or null for the canvas.
  CControlUI* ExposedParent(CControlUI* control) const;
  bool IsExposed(CControlUI* control) const;
  void UpdateChildren(CControlUI* control);
  void UpdateStates(CControlUI* control);
  void UpdateText(CControlUI* control);

  CPaintManagerUI* manager_;
  GtkWidget* canvas_;
  ToScreen to_screen_;
  std::map<CControlUI*, Node> nodes_;  // the canvas under null
  CControlUI* focused_ = nullptr;
};

}  // namespace ui
