#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/desktopwindowhost.h"
#include "ui/gtkaccessibilitybridge.h"
#include "ui/windowimplbase.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkIMContext GtkIMContext;

namespace ui {

// The screen host of one window on Linux: an undecorated, fixed-size GTK 3 window with one drawing
// area.
// Dragging the caption area moves it; pointer, keys, the input method, the clipboard, cursors and
// tooltips go to and from the window's paint manager. Where a compositor runs the window is
// translucent (rounded corners); otherwise it is opaque. The controls are exposed to assistive
// technology through a GtkAccessibilityBridge. Main thread only; gtk_init must have run.
class GtkWindowHost : public DesktopWindowHost {
 public:
  GtkWindowHost();
  ~GtkWindowHost() override;
  GtkWindowHost(const GtkWindowHost&) = delete;
  GtkWindowHost& operator=(const GtkWindowHost&) = delete;

  // ---- DesktopWindowHost
  bool Open(WindowImplBase* window, TimerService* timers, const std::string& title,
            std::string* error) override;
  void Show() override;
  bool SetIconPng(const std::string& png_bytes) override;
  void CenterOnScreen() override;
  void Present() override;
  bool IsOpen() const override { return gtk_window_ != nullptr; }

  // The GTK window (a GtkWindow), for dialogs that belong to it; null before Open.
  GtkWidget* gtk_window() const { return gtk_window_; }

  // The DPI of the window's monitor (the primary one before the window exists): its scale
  // factor times Xft.dpi, capped at 192. The paint manager lays out and paints at this DPI in
  // device pixels; the GTK window is sized in logical units (device pixels / DeviceScale()), so
  // the desktop's scaling applies once.
  int MonitorDpi() const;
  // GDK's scale factor of the window's monitor: device pixels per logical unit.
  int DeviceScale() const;
  // The rule of MonitorDpi: device scale times Xft.dpi (96 when unset, xft_dpi <= 0), within
  // 96 ... 192.
  static int ComputeDpi(int device_scale, double xft_dpi);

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

  // ---- GTK signal handlers (internal)
  bool OnDraw(void* cr);
  bool OnButtonPress(void* event);
  bool OnButtonRelease(void* event);
  bool OnMotion(void* event);
  bool OnLeave(void* event);
  bool OnScroll(void* event);
  bool OnKeyPress(void* event);
  bool OnKeyRelease(void* event);
  bool OnFocusOut(void* event);
  bool OnQueryTooltip(int x, int y, void* tooltip);
  void OnCommit(const char* text);
  void OnPreeditChanged();
  void OnDestroyed();

 private:
  CPaintManagerUI* manager() const { return window_ ? &window_->GetPaintManager() : nullptr; }
  // The drawing area's logical coordinates to content pixels, and content pixels to the
  // smallest logical rectangle covering them.
  Point ToContent(double x, double y) const;
  Rect ToLogical(const Rect& rc) const;
  // Sizes the window for the content at the current scale (with the shadow around it).
  void ApplySize();
  void PrepareShadow(Size content);

  WindowImplBase* window_ = nullptr;
  GtkWidget* gtk_window_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkIMContext* im_ = nullptr;
  bool translucent_ = false;
  int device_scale_ = 1;
  // Where a compositor runs and the layout names a shadow: its width around the content, and
  // the shadow drawn once at the window's size.
  int shadow_ = 0;
  std::shared_ptr<gfx::Image> shadow_image_;
  bool ime_on_ = false;
  bool first_frame_done_ = false;
  Cursor cursor_ = Cursor::kArrow;
  unsigned long settings_handler_ = 0;
  std::unique_ptr<GtkAccessibilityBridge> accessibility_;

 public:
  // Takes the monitor's DPI again and rescales the window when it changed (internal).
  void CheckDpi();
};

}  // namespace ui
