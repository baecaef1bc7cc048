#pragma once

#include <functional>

typedef struct _GtkWidget GtkWidget;

// The program's window until the control panel takes its place: a fixed-size window with the
// program's title that ends the main loop when closed.
class StartupWindow {
 public:
  explicit StartupWindow(std::function<void()> on_closed);
  ~StartupWindow();
  StartupWindow(const StartupWindow&) = delete;
  StartupWindow& operator=(const StartupWindow&) = delete;

  // Creates the window, centres it on its monitor and shows it.
  void Create();
  // Brings the window to the front (another instance asked for it).
  void Present();

 private:
  static void OnDestroy(GtkWidget* widget, void* data);
  static int OnDraw(GtkWidget* widget, void* cairo, void* data);

  GtkWidget* window_ = nullptr;
  bool reported_first_frame_ = false;
  std::function<void()> on_closed_;
};
