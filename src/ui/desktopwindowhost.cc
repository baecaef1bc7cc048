#include "ui/desktopwindowhost.h"

#include <cstdlib>

#include "ui/windowimplbase.h"

namespace ui {

void DesktopWindowHost::OpenOrExit(WindowImplBase* window, TimerService* timers,
                                   const std::string& title) {
  std::string error;
  if (Open(window, timers, title, &error))
    return;
  ShowLayoutLoadFailure(window->GetSkinFile());
  std::exit(1);
}

void DesktopWindowHost::NotifyClosed() {
  if (on_closed_) {
    auto closed = std::move(on_closed_);
    closed();
  }
}

void DesktopWindowHost::NotifyFirstFrame() {
  if (on_first_frame_) {
    auto first_frame = std::move(on_first_frame_);
    first_frame();
  }
}

}  // namespace ui
