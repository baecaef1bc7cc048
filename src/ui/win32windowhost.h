#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/desktopwindowhost.h"

// windows.h's window handle, without windows.h.
struct HWND__;

namespace gfx {
class Image;
}

namespace ui {

class CPaintManagerUI;

// The screen host of one window on Windows: a top-level window of the controller's class name
// ("MainWindow") without the system's frame, sized to the layout's content at the window's DPI
// with the layout's drop shadow around it. It is a layered window: each frame is the paint
// manager's premultiplied image over the shadow, handed to the system with UpdateLayeredWindow,
// so the rounded corners and the shadow blend with the desktop. The layout's caption area drags
// the window (WM_NCHITTEST). Pointer, keys, characters, the input method (IMM32), the clipboard,
// cursors and tooltips go to and from the paint manager. It follows its monitor's DPI
// (per-monitor aware, WM_DPICHANGED) and rebuilds the layout's pictures and fonts at the new
// scale. Repaints asked for between two turns of the message loop make one frame. Main thread
// only.
class Win32WindowHost : public DesktopWindowHost {
 public:
  // What answers assistive technology for the window, a UI Automation provider: WM_GETOBJECT goes
  // to it, and so do the paint manager's accessible events. Made by the factory below, if one is
  // set, when the window is created.
  class Accessibility {
   public:
    virtual ~Accessibility() = default;
    // WM_GETOBJECT: true, with `result` set to what the window procedure returns, when it answered.
    virtual bool OnGetObject(uintptr_t wparam, intptr_t lparam, intptr_t* result) = 0;
    virtual void OnAccessibleEvent(CControlUI* control, AccessibleEvent event) = 0;
    virtual void OnControlRemoved(CControlUI* control) = 0;
    // The window is going: nothing is answered any more.
    virtual void Detach() = 0;
  };
  using AccessibilityFactory = std::function<std::unique_ptr<Accessibility>(Win32WindowHost*)>;
  // Sets the factory of every host's Accessibility made from now on (none: the window answers
  // WM_GETOBJECT with the system's default).
  static void SetAccessibilityFactory(AccessibilityFactory factory);

  Win32WindowHost();
  ~Win32WindowHost() override;
  Win32WindowHost(const Win32WindowHost&) = delete;
  Win32WindowHost& operator=(const Win32WindowHost&) = delete;

  // ---- DesktopWindowHost
  // Registers the controller's window class (icon: the executable's resource 139) and creates the
  // hidden window titled `title`.
  bool Open(WindowImplBase* window, TimerService* timers, const std::string& title,
            std::string* error) override;
  void Show() override;
  bool SetIconPng(const std::string& png_bytes) override;
  void CenterOnScreen() override;
  void Present() override;
  bool IsOpen() const override { return hwnd_ != nullptr; }

  HWND__* hwnd() const { return hwnd_; }
  CPaintManagerUI* manager() const;
  // The width of the shadow band around the content, in pixels (0 without a shadow).
  int shadow_size() const { return shadow_; }
  // A rectangle of content pixels in screen coordinates.
  Rect ContentToScreen(const Rect& content) const;

  // The DPI the window follows: the system's per-window DPI where it has one (GetDpiForWindow),
  // else the screen's (GetDeviceCaps LOGPIXELSX, as under Wine); before the window exists, the
  // primary monitor's. Within 96 ... 192 (100 to 200 percent).
  int WindowDpi() const;
  static int ClampDpi(int dpi);

  // ---- WindowHost
  void Invalidate(const Rect& rc) override;
  void SetCursor(Cursor cursor) override;
  void SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;
  void SetImeCursorRect(const Rect& rc) override;
  void EnableIme(bool on) override;
  void Close() override;
  void OnAccessibleEvent(CControlUI* control, AccessibleEvent event) override;
  void OnControlRemoved(CControlUI* control) override;

  // The window procedure's work (internal): the result of the message, or false in `handled`
  // for the system's default handling.
  intptr_t HandleMessage(unsigned message, uintptr_t wparam, intptr_t lparam, bool* handled);

 private:
  struct Frame;    // the layered window's bitmap, made in the .cc
  struct Tooltip;  // the tooltip control

  // Window pixels to content pixels.
  Point ToContent(int x, int y) const { return {x - shadow_, y - shadow_}; }
  // The window's size at `dpi`: the content at that scale with the shadow band around it, each
  // rounded on its own.
  Size WindowSizeAt(int dpi) const;
  // Sizes the window for the content at the current scale, with the shadow around it.
  void ApplySize();
  void PrepareShadow(Size content);
  // Lays out, paints and hands the frame to the system.
  void Repaint();
  // Takes the window's DPI again and rescales when it changed.
  void CheckDpi();
  void ApplyDpi(int dpi);
  void PlaceImeWindows();
  void ShowTooltip(Point content);
  void HideTooltip();
  // A press hides the tooltip until the pointer moves on, as the system's tooltips and the GTK
  // ones do: no tooltip pops up over what the user has just clicked.
  void HoldTooltipAfterPress(Point at);
  // Asks for WM_MOUSEHOVER once the pointer rests.
  void TrackHover();
  void OnDestroyed();

  WindowImplBase* window_ = nullptr;
  HWND__* hwnd_ = nullptr;
  int shadow_ = 0;
  std::shared_ptr<gfx::Image> shadow_image_;
  std::unique_ptr<Frame> frame_;
  std::unique_ptr<Tooltip> tooltip_;
  std::unique_ptr<Accessibility> accessibility_;
  bool repaint_posted_ = false;
  bool first_frame_done_ = false;
  bool tracking_mouse_ = false;
  // Where a press held the tooltip back, until the pointer moves from there.
  std::optional<Point> tooltip_held_at_;
  bool ime_on_ = false;
  bool composing_ = false;
  Rect ime_rect_;
  char16_t high_surrogate_ = 0;
  Cursor cursor_ = Cursor::kArrow;
  // Icons set from the skin's picture (big and small), destroyed with the host.
  void* icons_[2] = {};
};

}  // namespace ui
