#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/windowhost.h"

namespace gfx {
class Image;
}

namespace ui {

class CPaintManagerUI;
class TimerService;
class WindowImplBase;

// The screen host of one window on the desktop: a fixed-size window without the system's frame
// that shows the paint manager's image, with the layout's own caption for dragging, and passes
// pointer, keys, the input method, the clipboard, cursors and tooltips between the desktop and the
// paint manager. It follows the DPI of the window's monitor. GtkWindowHost on Linux,
// Win32WindowHost on Windows; Create makes the platform's. Main thread only.
class DesktopWindowHost : public WindowHost {
 public:
  // The platform's host. On Linux gtk_init must have run.
  static std::unique_ptr<DesktopWindowHost> Create();

  // Builds the window's layout at the monitor's DPI and creates the (hidden) window with `title`.
  // False, with `error` naming the layout file and element, when the layout cannot be built.
  virtual bool Open(WindowImplBase* window, TimerService* timers, const std::string& title,
                    std::string* error) = 0;
  // Opens the window as Open does; the program's windows open this way. A window whose layout
  // cannot be built has nothing to show: the user is told (ShowLayoutLoadFailure with the
  // window's layout file) and the process ends with exit code 1.
  void OpenOrExit(WindowImplBase* window, TimerService* timers, const std::string& title);
  virtual void Show() = 0;
  // Sets the window's icon from a PNG picture, at the small and large sizes desktops show.
  // False when the bytes are no readable picture; the window then keeps the icon it has.
  virtual bool SetIconPng(const std::string& png_bytes) = 0;
  // Centres the window on the work area of its monitor.
  virtual void CenterOnScreen() = 0;
  // Brings the window to the front (a second start of the program asks for it).
  virtual void Present() = 0;
  virtual bool IsOpen() const = 0;

  // Runs after the window is gone (closed by the program or the system).
  void SetOnClosed(std::function<void()> on_closed) { on_closed_ = std::move(on_closed); }
  // Called once after the first frame reached the screen.
  void SetOnFirstFrame(std::function<void()> on_first_frame) {
    on_first_frame_ = std::move(on_first_frame);
  }
  // Runs when the window follows a change of its monitor's DPI (new DPI given), after the layout
  // took the new scale and before the window is resized to it.
  void SetOnDpiChanged(std::function<void(int)> on_dpi_changed) {
    on_dpi_changed_ = std::move(on_dpi_changed);
  }

 protected:
  // For the platform's host: the callbacks above, each run at most once where said.
  void NotifyClosed();
  void NotifyFirstFrame();
  void NotifyDpiChanged(int dpi) {
    if (on_dpi_changed_)
      on_dpi_changed_(dpi);
  }
  bool has_first_frame_observer() const { return static_cast<bool>(on_first_frame_); }
  // The window's drop shadow: the layout's shadow picture drawn nine-patch around `content`, in
  // a band of `*band` pixels at the layout's scale. Null, with a band of 0, where the layout
  // names none.
  static std::shared_ptr<gfx::Image> DrawShadow(CPaintManagerUI* pm, Size content, int* band);

 private:
  std::function<void()> on_closed_;
  std::function<void()> on_first_frame_;
  std::function<void(int)> on_dpi_changed_;
};

// Tells the user that a window's layout could not be loaded: a message box titled "Duilib" with
// LayoutLoadFailureText (Linux: a line on standard error when there is no display).
void ShowLayoutLoadFailure(const std::string& layout_file);

}  // namespace ui
