/*
 * Labels, word-breaking text and progress bars, all painted as one text inside the control
 * rectangle less the scaled text padding. The colour depends on the enabled state and falls back
 * to the paint manager's defaults. EstimateSize gives layouts a width measured from the text and a
 * height from the font. Layout attributes go through a table first, and names it does not know
 * fall through to the base class. CTextUI only changes the default style. CProgressUI adds a range
 * and a value and paints its fore colour or image over the filled part only.
 */
#include "ui/label.h"

#include <algorithm>
#include <cmath>

#include "gfx/text.h"
#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/render.h"
#include "ui/uiutil.h"

namespace ui {

using namespace gfx::text_format;

CLabelUI::CLabelUI() : text_style_(kVCenter | kSingleLine | kNoPrefix) {}

void* CLabelUI::GetInterface(std::string_view name) {
  if (name == "Label")
    return this;
  return CControlUI::GetInterface(name);
}

void CLabelUI::SetText(std::string_view text) {
  // An unchanged text returns early, so an equal text never triggers a parent relayout.
  if (text_ == text)
    return;
  CControlUI::SetText(text);
  // With autocalcwidth on, the width depends on the text, so the parent must lay out again.
  if (auto_calc_width_)
    NeedParentUpdate();
}

void CLabelUI::SetTextStyle(unsigned style) {
  text_style_ = style;
  Invalidate();
}
void CLabelUI::SetTextColor(gfx::Color c) {
  text_color_ = c;
  Invalidate();
}
void CLabelUI::SetDisabledTextColor(gfx::Color c) {
  disabled_text_color_ = c;
  Invalidate();
}
void CLabelUI::SetFont(int id) {
  font_ = id;
  Invalidate();
}
Rect CLabelUI::GetTextPadding() const {
  return {Scale(text_padding_.left), Scale(text_padding_.top), Scale(text_padding_.right),
          Scale(text_padding_.bottom)};
}
void CLabelUI::SetTextPadding(const Rect& padding) {
  text_padding_ = padding;
  Invalidate();
}
void CLabelUI::SetAutoCalcWidth(bool on) {
  auto_calc_width_ = on;
  // Switching the width rule in either direction changes the estimated size.
  NeedParentUpdate();
}

Size CLabelUI::EstimateSize(Size available) {
  Size fixed{GetFixedWidth(), GetFixedHeight()};
  // Both fixed sizes win only when autocalcwidth is off; with it on, the width is measured even
  // when a fixed width is set.
  if (fixed.cx > 0 && fixed.cy > 0 && !auto_calc_width_)
    return fixed;
  Rect pad = GetTextPadding();
  if (auto_calc_width_) {
    std::string text = GetDisplayText();
    // Measured on one line with a width limit of 9999, then rounded up, and the horizontal padding
    // is added.
    gfx::SizeF sz = render::MeasureText(manager_, text, CurrentFont(), 9999, kSingleLine);
    fixed.cx = static_cast<int>(std::ceil(sz.cx)) + pad.left + pad.right;
  }
  // Only single-line labels without a fixed height get a derived height; others return 0, which
  // the stacked layouts treat as a share of the leftover space.
  if (fixed.cy == 0 && (text_style_ & kSingleLine)) {
    gfx::FontMetrics m =
        gfx::GetFontMetrics(manager_ ? manager_->GetFont(CurrentFont()) : gfx::Font{});
    // For example, a font height of 14.2 with a top and bottom padding of 2 each gives 15 + 8 + 2
    // + 2 = 27.
    fixed.cy = static_cast<int>(std::ceil(m.height)) + 8 + pad.top + pad.bottom;
  }
  (void)available;
  return fixed;
}

void CLabelUI::DoEvent(TEventUI& event) { CControlUI::DoEvent(event); }

gfx::Color CLabelUI::CurrentTextColor() const {
  // A colour of 0 means unset. It falls back to the manager's default, or to a built-in constant
  // when the label has no manager.
  if (!IsEnabled())
    return disabled_text_color_ ? disabled_text_color_
                                : (manager_ ? manager_->GetDefaultDisabledColor() : 0xffa7a6aa);
  return text_color_ ? text_color_ : (manager_ ? manager_->GetDefaultFontColor() : 0xff000000);
}

void CLabelUI::PaintText(gfx::Canvas& canvas) {
  std::string text = GetDisplayText();
  // An empty display text paints nothing.
  if (text.empty())
    return;
  Rect pad = GetTextPadding();
  Rect rc = rc_item_.Inset(pad.left, pad.top, pad.right, pad.bottom);
  render::DrawText(canvas, manager_, rc, text, CurrentTextColor(), CurrentFont(), text_style_);
}

void CLabelUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CLabelUI;
  // Text style flags: "align" takes words ("center", "right|bottom" ...), the rest yes or no.
  auto set_flag = [](C& c, unsigned flag, bool on) {
    c.text_style_ = on ? (c.text_style_ | flag) : (c.text_style_ & ~flag);
    c.Invalidate();
  };
  auto set_single_line = [](C& c, bool single) {
    // Single line and word break are kept exclusive: setting one clears the other.
    c.text_style_ = single ? ((c.text_style_ & ~kWordBreak) | kSingleLine)
                           : ((c.text_style_ & ~kSingleLine) | kWordBreak);
    c.Invalidate();
  };
  static const AttributeTable<C> kAttributes{
      {"align",
       [](C& c, std::string_view v) {
         // Each word is checked in turn, and a later horizontal word overrides an earlier one, so
         // "left|right" ends right-aligned.
         if (v.find("left") != std::string_view::npos)
           c.text_style_ = (c.text_style_ & ~(kCenter | kRight)) | kLeft;
         if (v.find("center") != std::string_view::npos &&
             v.find("vcenter") == std::string_view::npos)
           c.text_style_ = (c.text_style_ & ~(kLeft | kRight)) | kCenter;
         if (v.find("right") != std::string_view::npos)
           c.text_style_ = (c.text_style_ & ~(kLeft | kCenter)) | kRight;
         // "top" is expressed by clearing both vertical flags, since top has no flag of its own.
         if (v.find("top") != std::string_view::npos)
           c.text_style_ &= ~(kBottom | kVCenter);
         if (v.find("bottom") != std::string_view::npos)
           c.text_style_ = (c.text_style_ & ~kVCenter) | kBottom;
         c.Invalidate();
       }},
      {"valign",
       [](C& c, std::string_view v) {
         // The vertical flags are cleared first, so an unknown value leaves the text at the top.
         c.text_style_ &= ~(kVCenter | kBottom);
         if (v == "vcenter" || v == "center")
           c.text_style_ |= kVCenter;
         else if (v == "bottom")
           c.text_style_ |= kBottom;
         c.Invalidate();
       }},
      {"endellipsis", ParseBool, [=](C& c, bool on) { set_flag(c, kEndEllipsis, on); }},
      {"wordbreak", ParseBool, [=](C& c, bool on) { set_single_line(c, !on); }},
      {"multiline", ParseBool, [=](C& c, bool on) { set_single_line(c, !on); }},
      {"font", ParseInt, &C::SetFont},
      {"textcolor", ParseColor, &C::SetTextColor},
      {"disabledtextcolor", ParseColor, &C::SetDisabledTextColor},
      {"textpadding", ParseRect, &C::SetTextPadding},
      {"autocalcwidth", ParseBool, &C::SetAutoCalcWidth},
      // Accepted; plain text only.
      {"showhtml", [](C&, std::string_view) {}},
      {"autocalcheight", [](C&, std::string_view) {}},
  };
  // Names that are not in the table go to CControlUI.
  if (!kAttributes.Apply(*this, name, value))
    CControlUI::SetAttribute(name, value);
}

// Without kSingleLine, EstimateSize derives no height for CTextUI.
CTextUI::CTextUI() { text_style_ = kWordBreak | kNoPrefix; }

void* CTextUI::GetInterface(std::string_view name) {
  if (name == "Text")
    return this;
  return CLabelUI::GetInterface(name);
}

void* CProgressUI::GetInterface(std::string_view name) {
  if (name == "Progress")
    return this;
  return CLabelUI::GetInterface(name);
}

void CProgressUI::SetMinValue(int v) {
  min_ = v;
  Invalidate();
}
void CProgressUI::SetMaxValue(int v) {
  max_ = v;
  Invalidate();
}
void CProgressUI::SetValue(int v) {
  // Clamped to the current range in either order; min and max set later do not clamp it again.
  // With 0 and 100, SetValue(150) stores 100.
  value_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  Invalidate();
}
void CProgressUI::SetHorizontal(bool on) {
  horizontal_ = on;
  Invalidate();
}

Rect CProgressUI::FilledRect() const {
  Rect rc = rc_item_;
  // An empty or reversed range gives an empty rectangle, which paints nothing and avoids dividing
  // by zero.
  if (max_ <= min_)
    return {};
  // The filled fraction: a bar 200 wide with range 0 to 100 and value 25 gives f = 0.25, so the
  // right edge is left + 50. Vertical bars fill upward from the bottom.
  double f = double(value_ - min_) / double(max_ - min_);
  if (horizontal_)
    rc.right = rc.left + static_cast<int>(std::lround(rc.width() * f));
  else
    rc.top = rc.bottom - static_cast<int>(std::lround(rc.height() * f));
  return rc;
}

void CProgressUI::PaintForeColor(gfx::Canvas& canvas) {
  if (fore_color_)
    render::FillColor(canvas, FilledRect(), fore_color_, GetBorderRound());
}

void CProgressUI::PaintForeImage(gfx::Canvas& canvas) {
  if (fore_image_.empty())
    return;
  Rect rc = FilledRect();
  if (rc.IsEmpty())
    return;
  canvas.Save();
  // The image is drawn over the whole control but clipped to the filled part, so it is revealed
  // rather than squeezed.
  canvas.ClipRect(gfx::RectF(rc));
  DrawImage(canvas, fore_image_);
  canvas.Restore();
}

void CProgressUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CProgressUI;
  // Because "value" clamps against the range in place at that moment, "min" and "max" must come
  // before it in the layout.
  static const AttributeTable<C> kAttributes{
      {"min", ParseInt, &C::SetMinValue},
      {"max", ParseInt, &C::SetMaxValue},
      {"value", ParseInt, &C::SetValue},
      {"hor", ParseBool, &C::SetHorizontal},
  };
  if (!kAttributes.Apply(*this, name, value))
    CLabelUI::SetAttribute(name, value);
}

}  // namespace ui
