#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/windowhost.h"
#include "ui/windowimplbase.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkIMContext GtkIMContext;

namespace ui {

// The screen host of one window: an undecorated, fixed-size GTK 3 window with one drawing area.
// Dragging the caption area moves it; pointer, keys, the input method, the clipboard, cursors and
// tooltips go to and from the window's paint manager. Where a compositor runs the window is
// translucent (rounded corners); otherwise it is opaque. Main thread only; gtk_init must have run.
class GtkWindowHost : public WindowHost {
 public:
  GtkWindowHost();
  ~GtkWindowHost() override;
  GtkWindowHost(const GtkWindowHost&) = delete;
  GtkWindowHost& operator=(const GtkWindowHost&) = delete;

  // Builds the window's layout at the monitor's DPI and creates the (hidden) GTK window. False,
  // with `error` naming the layout file and element, when the layout cannot be built.
  bool Open(WindowImplBase* window, TimerService* timers, const std::string& title,
            std::string* error);
  void Show();
  void CenterOnScreen();
  // Brings the window to the front (a second start of the program asks for it).
  void Present();
  bool IsOpen() const { return gtk_window_ != nullptr; }
  // Runs after the window is gone (closed by the program or the system).
  void SetOnClosed(std::function<void()> on_closed) { on_closed_ = std::move(on_closed); }
  // Called once after the first frame reached the screen.
  void SetOnFirstFrame(std::function<void()> on_first_frame) { on_first_frame_ = std::move(on_first_frame); }

  // Runs after the window followed a change of its monitor's DPI (new DPI given).
  void SetOnDpiChanged(std::function<void(int)> on_dpi_changed) { on_dpi_changed_ = std::move(on_dpi_changed); }

  // The DPI of the window's monitor (the primary one before the window exists): its scale
  // factor times Xft.dpi, capped at 192.
  int MonitorDpi() const;

  // ---- WindowHost
  void Invalidate(const Rect& rc) override;
  void SetCursor(Cursor cursor) override;
  void SetClipboardText(const std::string& text) override;
  std::string GetClipboardText() override;
  void SetImeCursorRect(const Rect& rc) override;
  void EnableIme(bool on) override;
  void Close() override;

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
  // Window coordinates to content coordinates.
  Point ToContent(double x, double y) const;
  void PrepareShadow(Size content);

  WindowImplBase* window_ = nullptr;
  GtkWidget* gtk_window_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkIMContext* im_ = nullptr;
  bool translucent_ = false;
  // Where a compositor runs and the layout names a shadow: its width around the content, and
  // the shadow drawn once at the window's size.
  int shadow_ = 0;
  std::shared_ptr<gfx::Image> shadow_image_;
  bool ime_on_ = false;
  bool first_frame_done_ = false;
  Cursor cursor_ = Cursor::kArrow;
  std::function<void()> on_closed_;
  std::function<void()> on_first_frame_;
  std::function<void(int)> on_dpi_changed_;
  unsigned long settings_handler_ = 0;

 public:
  // Takes the monitor's DPI again and rescales the window when it changed (internal).
  void CheckDpi();
};

// Tells the user that a window's layout could not be loaded: a message box titled "Duilib"
// with "Failed to load resource file：" and the file, or a line on standard error when there
// is no display.
void ShowLayoutLoadFailure(const std::string& layout_file);

}  // namespace ui
