/*
 * Draws and drives a scroll bar. It keeps a range and a position held within 0..range, and works
 * out the thumb's size and place from the bar's rectangle. A press on the thumb captures it for
 * dragging, and later moves turn pixels into a position handed to the owner's SetScrollPos. A
 * press on the rail pages the owner, and wheel input goes to the owner. Painting layers the
 * background, rail and thumb images, with a rounded color fill for the thumb.
 */
#include "ui/scrollbar.h"

#include <algorithm>

#include "ui/attributetable.h"
#include "ui/container.h"
#include "ui/paintmanager.h"
#include "ui/render.h"
#include "ui/uiutil.h"

namespace ui {

CScrollBarUI::CScrollBarUI() {
  fixed_.cx = 8;
  SetResourceText(false);
}

void* CScrollBarUI::GetInterface(std::string_view name) {
  if (name == "ScrollBar")
    return this;
  return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetHorizontal(bool on) {
  horizontal_ = on;
  if (on) {
    // A horizontal bar fixes its height at 8 and leaves its width to the layout.
    fixed_ = {0, 8};
  }
}

void CScrollBarUI::SetScrollRange(int range) {
  // A negative range becomes 0, and the position is pulled back inside it, e.g. pos 80 with range
  // 50 becomes 50.
  range_ = std::max(0, range);
  pos_ = std::clamp(pos_, 0, range_);
  Invalidate();
}

void CScrollBarUI::SetScrollPos(int pos) {
  pos = std::clamp(pos, 0, range_);
  if (pos == pos_)
    return;
  pos_ = pos;
  Invalidate();
}

Rect CScrollBarUI::GetThumbRect() const {
  const Rect& rc = rc_item_;
  int track = horizontal_ ? rc.width() : rc.height();
  int page = track;  // the visible part of the content is as long as the bar
  // The thumb takes the share page/(page+range) of the track but at least 16 pixels (or the whole
  // track if shorter); track 200, range 600 gives 200*200/800 = 50. With no range it fills the
  // track.
  int thumb = range_ > 0 ? std::max(track * page / (page + range_), std::min(track, 16)) : track;
  // The position maps linearly over the space left beside the thumb: pos 300 of 600 gives
  // (200-50)*300/600 = 75.
  int offset = range_ > 0 ? (track - thumb) * pos_ / range_ : 0;
  if (horizontal_)
    return {rc.left + offset, rc.top, rc.left + offset + thumb, rc.bottom};
  return {rc.left, rc.top + offset, rc.right, rc.top + offset + thumb};
}

void CScrollBarUI::SetPos(const Rect& rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!IsEnabled())
        return;
      Rect thumb = GetThumbRect();
      // Records where the drag starts, in pixels and in position, so later moves measure from it.
      if (thumb.Contains(event.ptMouse)) {
        thumb_state_ |= UISTATE_PUSHED | UISTATE_CAPTURED;
        drag_start_ = event.ptMouse;
        drag_start_pos_ = pos_;
      } else if (owner_) {
        // A press on the rail before the thumb pages back and one after it pages forward, through
        // the owner.
        if (horizontal_)
          event.ptMouse.x < thumb.left ? owner_->PageLeft() : owner_->PageRight();
        else
          event.ptMouse.y < thumb.top ? owner_->PageUp() : owner_->PageDown();
      }
      Invalidate();
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if (thumb_state_ & UISTATE_CAPTURED) {
        Rect thumb = GetThumbRect();
        int track =
            horizontal_ ? rc_item_.width() - thumb.width() : rc_item_.height() - thumb.height();
        int moved = horizontal_ ? event.ptMouse.x - drag_start_.x : event.ptMouse.y - drag_start_.y;
        // A thumb that fills the track has no room to move, which also keeps the division below
        // from being by zero.
        if (track > 0 && owner_) {
          // Pixels moved scale by range over the thumb's travel, e.g. 30 pixels with travel 150
          // and range 600 adds 120. The other axis keeps the owner's current position, and the
          // value is not clamped here.
          int pos = drag_start_pos_ + moved * range_ / track;
          Size sp = owner_->GetScrollPos();
          owner_->SetScrollPos(horizontal_ ? Size{pos, sp.cy} : Size{sp.cx, pos});
        }
      } else {
        bool hot = GetThumbRect().Contains(event.ptMouse);
        if (hot != bool(thumb_state_ & UISTATE_HOT)) {
          thumb_state_ = hot ? (thumb_state_ | UISTATE_HOT) : (thumb_state_ & ~UISTATE_HOT);
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      thumb_state_ &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      Invalidate();
      return;
    case UIEVENT_MOUSEENTER:
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      thumb_state_ &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_SCROLLWHEEL:
      if (owner_)
        owner_->DoEvent(event);
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CScrollBarUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CScrollBarUI;
  static const AttributeTable<C> kAttributes{
      {"range", ParseInt, &C::SetScrollRange},
      {"value", ParseInt, &C::SetScrollPos},
      {"linesize", ParseInt, &C::SetLineSize},
      {"hor", ParseBool, &C::SetHorizontal},
      {"thumbcolor", ParseColor, SetMember(&C::thumb_color_)},
      {"thumbhotcolor", ParseColor, SetMember(&C::thumb_hot_color_)},
      {"thumbnormalimage", SetMember(&C::thumb_normal_image_)},
      {"thumbhotimage", SetMember(&C::thumb_hot_image_)},
      {"thumbpushedimage", SetMember(&C::thumb_pushed_image_)},
      {"railnormalimage", SetMember(&C::rail_normal_image_)},
      {"railhotimage", SetMember(&C::rail_hot_image_)},
      {"bknormalimage", SetMember(&C::bk_normal_image_)},
      {"bkhotimage", SetMember(&C::bk_hot_image_)},
  };
  // Names missing from the table fall through to the base control's attributes.
  if (!kAttributes.Apply(*this, name, value))
    CControlUI::SetAttribute(name, value);
}

bool CScrollBarUI::DoPaint(gfx::Canvas& canvas, const Rect& paint, CControlUI* stop) {
  CControlUI::DoPaint(canvas, paint, stop);
  bool hot = thumb_state_ & UISTATE_HOT;
  const std::string& bk = hot && !bk_hot_image_.empty() ? bk_hot_image_ : bk_normal_image_;
  if (!bk.empty())
    DrawImage(canvas, bk);
  const std::string& rail = hot && !rail_hot_image_.empty() ? rail_hot_image_ : rail_normal_image_;
  if (!rail.empty())
    DrawImage(canvas, rail);
  if (range_ <= 0)
    return true;
  Rect thumb = GetThumbRect();
  const std::string& image = (thumb_state_ & UISTATE_PUSHED) && !thumb_pushed_image_.empty()
                                 ? thumb_pushed_image_
                             : hot && !thumb_hot_image_.empty() ? thumb_hot_image_
                                                                : thumb_normal_image_;
  // A missing thumb image, or one that fails to draw, falls back to a color fill rounded by the
  // thumb's shorter side.
  if (image.empty() || !DrawImage(canvas, image, &thumb)) {
    int r = std::min(thumb.width(), thumb.height());
    render::FillColor(canvas, thumb, hot ? thumb_hot_color_ : thumb_color_, {r, r});
  }
  return true;
}

}  // namespace ui
