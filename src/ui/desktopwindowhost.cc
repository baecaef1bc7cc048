/*
 * Holds the platform-independent parts of the desktop host: opening a window or ending the
 * process, running the closed and first-frame callbacks at most once each, and drawing the
 * nine-patch drop shadow that a platform host puts around its content image.
 */
#include "ui/desktopwindowhost.h"

#include <cstdlib>

#include "gfx/canvas.h"
#include "gfx/image.h"
#include "ui/paintmanager.h"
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
    // Moving the callback out first empties the member, so a second NotifyClosed does nothing, and
    // the callback may set a new one while it runs.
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

// static
std::shared_ptr<gfx::Image> DesktopWindowHost::DrawShadow(CPaintManagerUI* pm, Size content,
                                                          int* band) {
  *band = 0;
  const auto& shadow = pm->GetShadow();
  if (shadow.size <= 0 || shadow.image.empty())
    return nullptr;
  const int size = pm->Scale(shadow.size);
  gfx::ImagePtr picture = pm->GetImage(shadow.image);
  // The band goes on every side; with content 400x300 and a scaled band of 12 the image is
  // 424x324.
  auto image = gfx::Image::Create(content.cx + 2 * size, content.cy + 2 * size);
  if (!picture || !image)
    return nullptr;
  gfx::Canvas canvas(image.get());
  const Rect& c = shadow.corner;
  // The picture's corner margins mark the part that stretches; the corners are drawn unscaled onto
  // the image's corners.
  Rect center{c.left, c.top, picture->width() - c.right, picture->height() - c.bottom};
  canvas.DrawImageNine(*picture, center, gfx::RectF(0, 0, image->width(), image->height()));
  *band = size;
  return image;
}

}  // namespace ui
