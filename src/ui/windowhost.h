#pragma once

#include <string>

#include "ui/accessibility.h"
#include "ui/uidefs.h"

namespace ui {

// What a paint manager needs from the place its window lives: the screen (GtkWindowHost,
// Win32WindowHost) or memory (OffscreenHost). UI thread only.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Asks for the rectangle to be repainted soon (never synchronously).
  virtual void Invalidate(const Rect& rc) = 0;
  virtual void SetCursor(Cursor cursor) { (void)cursor; }
  virtual void SetClipboardText(const std::string& text) = 0;
  // The clipboard's text, or "" when it holds none.
  virtual std::string GetClipboardText() = 0;
  // Where the input method should place its window (the caret), in window pixels.
  virtual void SetImeCursorRect(const Rect& rc) { (void)rc; }
  // Turns the input method on while a text control has the focus.
  virtual void EnableIme(bool on) { (void)on; }
  // Closes the window.
  virtual void Close() = 0;
  // Something assistive technology follows changed about `control` (see AccessibleEvent).
  virtual void OnAccessibleEvent(CControlUI* control, AccessibleEvent event) {
    (void)control;
    (void)event;
  }
  // `control` leaves the window (deleted or taken out); what stands for it goes with it.
  virtual void OnControlRemoved(CControlUI* control) { (void)control; }
};

}  // namespace ui
