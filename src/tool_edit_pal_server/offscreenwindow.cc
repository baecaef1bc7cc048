#include "tool_edit_pal_server/offscreenwindow.h"

OffscreenMainWindow::OffscreenMainWindow() = default;

OffscreenMainWindow::~OffscreenMainWindow() {
  // The window first: it stops its timers on the way out.
  window_.reset();
  host_.reset();
}

bool OffscreenMainWindow::Open(int percent, std::string* error) {
  MainWindow::Environment environment;
  // Nothing is sent: the window is only laid out and painted.
  environment.service_base_addresses = {"https://localhost.invalid/"};
  environment.settings_copy = "/nonexistent/quillor-offscreen.ini";
  window_ = std::make_unique<MainWindow>(environment);
  host_ = std::make_unique<ui::OffscreenHost>(&window_->GetPaintManager());
  window_->GetPaintManager().SetDPI(percent * 96 / 100);
  return window_->Create(host_.get(), &timers_, error);
}
