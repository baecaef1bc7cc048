/*
 * Drives a CPaintManagerUI without a display. The input methods forward synthesized mouse, wheel,
 * text and key events to the manager. In the other direction, the WindowHost callbacks the manager
 * makes are recorded in public fields that tests can read. The invalidated area grows as a union
 * of every invalidated rect, and accessible events and removed controls are appended in the order
 * they arrive.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/paintmanager.h"
#include "ui/windowhost.h"

namespace ui {

// A window host without a display: paints into memory and takes synthesized input. For tests
// and tools.
class OffscreenHost : public WindowHost {
 public:
  // The manager is held by pointer and not deleted here, so it must outlive the host.
  explicit OffscreenHost(CPaintManagerUI* manager) : manager_(manager) {}

  gfx::Image* Render() { return manager_->Render(); }

  void MoveTo(int x, int y) { manager_->OnMouseMove({x, y}); }
  // Moves there, presses and releases the left button.
  void Click(int x, int y);
  void ClickControl(CControlUI* control);
  void Press(int x, int y) { manager_->OnButtonDown({x, y}); }
  void Release(int x, int y) { manager_->OnButtonUp({x, y}); }
  void Wheel(int x, int y, int delta) { manager_->OnMouseWheel({x, y}, delta); }
  void TypeText(std::string_view text) { manager_->OnChar(text); }
  // Sends key-down then key-up with the same modifiers; no character is sent, so text goes through
  // TypeText.
  void Key(uint32_t key, uint16_t modifiers = 0) {
    manager_->OnKeyDown(key, modifiers);
    manager_->OnKeyUp(key, modifiers);
  }

  // ---- WindowHost
  void Invalidate(const Rect& rc) override { invalidated_ = invalidated_.Union(rc); }
  void SetCursor(Cursor cursor) override { cursor_ = cursor; }
  void SetClipboardText(const std::string& text) override { clipboard_ = text; }
  std::string GetClipboardText() override { return clipboard_; }
  void SetImeCursorRect(const Rect& rc) override { ime_rect_ = rc; }
  void EnableIme(bool on) override { ime_enabled_ = on; }
  void Close() override { closed_ = true; }
  void OnAccessibleEvent(CControlUI* control, AccessibleEvent event) override {
    accessible_events_.push_back({control, event});
  }
  void OnControlRemoved(CControlUI* control) override { removed_.push_back(control); }

  std::string clipboard_;
  Cursor cursor_ = Cursor::kArrow;
  Rect invalidated_;
  Rect ime_rect_;
  bool ime_enabled_ = false;
  bool closed_ = false;
  std::vector<std::pair<CControlUI*, AccessibleEvent>> accessible_events_;
  std::vector<CControlUI*> removed_;

 private:
  CPaintManagerUI* manager_;
};

}  // namespace ui
