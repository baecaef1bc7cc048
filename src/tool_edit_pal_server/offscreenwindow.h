#pragma once

#include <memory>
#include <string>

#include "tool_edit_pal_server/mainwindow.h"
#include "ui/offscreenhost.h"
#include "ui/timerservice.h"

// The control panel laid out in memory at a given scale, with a service address that sends
// nothing and no settings copy: for the layout dump, benchmarks and tools. Timers move only when
// the caller advances them. The skin package must be loaded and the custom controls registered.
class OffscreenMainWindow {
 public:
  OffscreenMainWindow();
  ~OffscreenMainWindow();
  OffscreenMainWindow(const OffscreenMainWindow&) = delete;
  OffscreenMainWindow& operator=(const OffscreenMainWindow&) = delete;

  // Builds the window at `percent` (100 to 200). False, with `error` naming the layout file and
  // element, when the layout cannot be built.
  bool Open(int percent, std::string* error);

  MainWindow& window() { return *window_; }
  ui::OffscreenHost& host() { return *host_; }
  ui::CPaintManagerUI& manager() { return window_->GetPaintManager(); }
  ui::ManualTimerService& timers() { return timers_; }

 private:
  ui::ManualTimerService timers_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ui::OffscreenHost> host_;
};
