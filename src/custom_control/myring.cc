/*
 * Spins a label's background picture. The first paint copies the image into picture_ and starts
 * the window timer, and each timer tick advances the angle and repaints. Once a picture exists,
 * visibility changes start or stop the timer.
 */
#include "custom_control/myring.h"

#include <cstring>

#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/uiutil.h"

CMYRingUI::~CMYRingUI() {
  // Kills the window timer so the manager keeps no timer for a destroyed control.
  StopTimer();
  picture_.reset();
}

void* CMYRingUI::GetInterface(std::string_view name) {
  if (name == "MYRing")
    return this;
  return CLabelUI::GetInterface(name);
}

void CMYRingUI::StartTimer() {
  // An interval below 1, such as a speed of 0, is raised to 1.
  if (manager_)
    manager_->SetTimer(this, kTimerId, static_cast<unsigned>(std::max(1, interval_)));
}

void CMYRingUI::StopTimer() {
  if (manager_)
    manager_->KillTimer(this, kTimerId);
}

void CMYRingUI::SetBkImage(std::string_view descriptor) {
  // An unchanged descriptor keeps the current picture; any other one drops it so the next paint
  // rebuilds it.
  if (bk_image_ == descriptor)
    return;
  picture_.reset();  // made again at the next paint
  CLabelUI::SetBkImage(descriptor);
  Invalidate();
}

void CMYRingUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CMYRingUI;
  static const ui::AttributeTable<C> kStopped{
      {"speed", ui::ParseInt, [](C& c, int interval) { c.interval_ = interval; }},
  };
  // Read here and then passed on to the label as well.
  static const ui::AttributeTable<C> kPassedOn{
      {"bkimage", &C::SetBkImage},
      {"angle", ui::ParseInt, [](C& c, int step) { c.step_ = step; }},
  };
  if (kStopped.Apply(*this, name, value))
    return;
  kPassedOn.Apply(*this, name, value);
  CLabelUI::SetAttribute(name, value);
}

void CMYRingUI::DoEvent(ui::TEventUI& event) {
  if (event.Type == ui::UIEVENT_TIMER && event.wParam == kTimerId) {
    // Example with step 18: angle 342 becomes 360. At the next tick 360 is over 359, so the angle
    // restarts from 0 and becomes 18.
    current_angle_ = step_ + (current_angle_ <= 359 ? current_angle_ : 0);
    Invalidate();
  }
  CLabelUI::DoEvent(event);
}

void CMYRingUI::SetInternVisible(bool visible) {
  // Before the first picture is made the timer is left alone, since PaintBkImage starts it.
  if (picture_ && manager_) {
    if (visible)
      StartTimer();
    else
      StopTimer();
  }
  CLabelUI::SetInternVisible(visible);
}

bool CMYRingUI::MakePicture() {
  if (!manager_ || bk_image_.empty())
    return false;
  const ui::TDrawInfo& info = manager_->GetDrawInfo(bk_image_);
  if (info.sImageName.empty())
    return false;
  // An SVG at its own size times the DPI scale, anything else by file name.
  gfx::ImagePtr image = manager_->GetImage(info.sImageName);
  if (!image)
    return false;
  auto copy = gfx::Image::Create(image->width(), image->height());
  // The copy is made only when both images share a row stride, so a single memcpy of stride times
  // height bytes copies every row.
  if (!copy || copy->stride() != image->stride())
    return false;
  std::memcpy(copy->data(), image->data(), static_cast<size_t>(image->stride()) * image->height());
  copy->MarkDirty();
  picture_ = std::move(copy);
  return true;
}

gfx::PointF CMYRingUI::RotationCentre(const gfx::Rect& rc) {
  float cx = static_cast<float>(rc.left + rc.width() / 2);
  float cy = static_cast<float>(rc.top + rc.height() / 2);
  // Example: a 40 by 40 rectangle at 0,0 gives 20,20, shifted to 19.5,19.5.
  if (rc.width() % 2 == 0) {
    cx -= 0.5f;
    cy -= 0.5f;
  }
  return {cx, cy};
}

void CMYRingUI::PaintBkImage(gfx::Canvas& canvas) {
  if (!picture_) {
    if (!MakePicture())
      return;  // blank; the next paint tries again
    StartTimer();
  }
  // Translating to the centre, rotating and translating back turns the picture about that point
  // rather than the canvas origin; the whole picture is stretched into rc_item_.
  gfx::PointF c = RotationCentre(rc_item_);
  int saved = canvas.Save();
  canvas.Translate(c.x, c.y);
  canvas.Rotate(current_angle_);
  canvas.Translate(-c.x, -c.y);
  gfx::Paint paint;
  paint.filter_quality = gfx::FilterQuality::kMedium;
  canvas.DrawImageRect(*picture_, gfx::RectF(0, 0, picture_->width(), picture_->height()),
                       gfx::RectF(rc_item_), paint);
  canvas.RestoreToCount(saved);
}
