/*
 * Paints a toolkit button as a rounded, shadowed control through a ControlExtension (look_), with
 * per-state extra colours kept in three StateColors records (hot_, pushed_, disabled_).
 * SetAttribute sends each layout attribute to the look, to this class's own tables, or to both and
 * then the button. The paint steps run in the toolkit's order. PaintBkColor draws the shadow and
 * opens the shape clip, and PaintBorder closes it, so everything drawn between them is clipped to
 * the rounded shape. EstimateSize measures only in "skiatext" mode and caches its answer until
 * SetText or SetAttribute marks it stale.
 */
#include "custom_control/roundbutton.h"

#include <cmath>

#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/uiutil.h"

using namespace gfx::text_format;

namespace {

// The face the gradient text is drawn with; fontconfig maps this family to Noto Sans CJK when it
// is installed, else to its default sans face.
constexpr const char* kGradientTextFamily = "Microsoft YaHei";

}  // namespace

// ---- CRoundButtonUI

gfx::Rect CRoundButtonUI::GetPaintBounds() const { return look_.PaintBounds(manager_, rc_item_); }

void CRoundButtonUI::SetText(std::string_view text) {
  // Compared before the base stores the new text, because afterwards text_ already holds it;
  // setting the same text keeps the cached size.
  if (text_ != text)
    size_stale_ = true;
  CButtonUI::SetText(text);
}

void CRoundButtonUI::SetAttribute(std::string_view name, std::string_view value) {
  using C = CRoundButtonUI;
  using ui::kAnyCase;
  using ui::ParseColor;
  using ui::SetMember;
  // "roundrect" matches exactly and "opacity" in any case; both stop here, so the button never
  // sees them and the cached size stays valid.
  static const ui::AttributeTable<C> kStopped{
      {"roundrect",
       [](C& c, std::string_view v) {
         // The look is given the name again rather than the lambda's own string, so it parses the
         // value as it would any of its own attributes.
         c.look_.SetAttribute("roundrect", v);
         c.Invalidate();
       }},
      {kAnyCase, "opacity", ui::ParseFloat,
       [](C& c, float opacity) {
         c.look_.set_opacity(opacity);
         c.Invalidate();
       }},
  };
  // Read here and then passed on to the button as well. The state colours and "autocalcheight"
  // compare exactly, the rest in any case.
  auto set = [](StateColors C::*state, gfx::Color StateColors::*kind) {
    // Builds a setter that writes one colour kind into one state's record, e.g. set(&C::hot_,
    // &StateColors::border) stores "hotbordercolor" in hot_.border.
    return [state, kind](C& c, gfx::Color color) { (c.*state).*kind = color; };
  };
  static const ui::AttributeTable<C> kPassedOn{
      {"shadowhotbkcolor", ParseColor, set(&C::hot_, &StateColors::shadow)},
      {"shadowpushedbkcolor", ParseColor, set(&C::pushed_, &StateColors::shadow)},
      {"shadowdisabledbkcolor", ParseColor, set(&C::disabled_, &StateColors::shadow)},
      {"hotbordercolor", ParseColor, set(&C::hot_, &StateColors::border)},
      {"pushedbordercolor", ParseColor, set(&C::pushed_, &StateColors::border)},
      {"disabledbordercolor", ParseColor, set(&C::disabled_, &StateColors::border)},
      {"hotbkcolor2", ParseColor, set(&C::hot_, &StateColors::bk2)},
      {"pushedbkcolor2", ParseColor, set(&C::pushed_, &StateColors::bk2)},
      {"disabledbkcolor2", ParseColor, set(&C::disabled_, &StateColors::bk2)},
      {"hotbkcolor3", ParseColor, set(&C::hot_, &StateColors::bk3)},
      {"pushedbkcolor3", ParseColor, set(&C::pushed_, &StateColors::bk3)},
      {"disabledbkcolor3", ParseColor, set(&C::disabled_, &StateColors::bk3)},
      {"autocalcheight", ui::ParseBool, SetMember(&C::auto_calc_height_)},
      {kAnyCase, "disabledforeimage",
       [](C& c, std::string_view v) { c.disabled_fore_image_ = std::string(v); }},
      {kAnyCase, "skiatext", [](C& c, std::string_view v) { c.skia_text_ = v == "true"; }},
      // Layouts may name it; nothing here is drawn right to left, so there is nothing to keep.
      {kAnyCase, "dont_reverse_image_when_rtl", [](C&, std::string_view) {}},
      {kAnyCase, "dashinterval", skia_paint::ParseFloatList, SetMember(&C::dash_intervals_)},
      {kAnyCase, "dashphase", ui::ParseFloat, SetMember(&C::dash_phase_)},
      {kAnyCase, "textcolor2", ParseColor, SetMember(&C::text_color2_)},
      {kAnyCase, "textcolor3", ParseColor, SetMember(&C::text_color3_)},
      {kAnyCase, "textfont", ui::ParseInt, SetMember(&C::text_font_size_)},
  };
  // Names the look accepts skip kPassedOn; every name except the two stopped ones marks the size
  // stale and reaches the button.
  if (kStopped.Apply(*this, name, value))
    return;
  if (!look_.SetAttribute(name, value))
    kPassedOn.Apply(*this, name, value);
  size_stale_ = true;
  CButtonUI::SetAttribute(name, value);
}

// Reads IsEnabled rather than the disabled flag, so it is correct even before RefreshStateFlags
// runs; a null result means the normal state, where callers use the toolkit's colours.
const CRoundButtonUI::StateColors* CRoundButtonUI::CurrentStateColors() const {
  if (!IsEnabled())
    return &disabled_;
  if (button_state_ & ui::UISTATE_PUSHED)
    return &pushed_;
  if (button_state_ & ui::UISTATE_HOT)
    return &hot_;
  return nullptr;
}

std::vector<gfx::Color> CRoundButtonUI::BackgroundColors() const {
  // In the normal state the toolkit's three background colours are used unchanged.
  gfx::Color first = bk_color_, second = bk_color2_, third = bk_color3_;
  if (const StateColors* state = CurrentStateColors()) {
    // In a state, the first colour is the toolkit's colour for that state, falling back to
    // bk_color_ when 0, while the second and third come only from this class's state record. For
    // example, hot with hot_bk_color_ 0, hot_.bk2 red and hot_.bk3 0 gives {bk_color_, red}.
    // bk_color2_ is then ignored.
    gfx::Color state_first = !IsEnabled()                           ? disabled_bk_color_
                             : (button_state_ & ui::UISTATE_PUSHED) ? pushed_bk_color_
                                                                    : hot_bk_color_;
    first = state_first ? state_first : bk_color_;
    second = state->bk2;
    third = state->bk3;
  }
  // The first colour is kept even when it is 0; zero second or third colours are dropped, so the
  // size is 1 to 3.
  std::vector<gfx::Color> colors{first};
  if (second)
    colors.push_back(second);
  if (third)
    colors.push_back(third);
  return colors;
}

void CRoundButtonUI::PaintBkColor(gfx::Canvas& canvas) {
  const StateColors* state = CurrentStateColors();
  // A state's own shadow colour wins only when nonzero; otherwise the look's configured shadow
  // colour is used.
  gfx::Color shadow = state && state->shadow ? state->shadow : look_.shadow_color();
  look_.DrawShadow(canvas, manager_, rc_item_, rc_paint_, shadow);
  // Opened before the frosted background and the fill, so both are clipped to the rounded shape;
  // an early return below still leaves it open for the border step to close.
  look_.BeginShapeClip(canvas, manager_, rc_item_, rc_paint_);  // ended by the border step
  look_.PaintFrostedBackground(canvas, manager_, rc_item_, rc_paint_);
  std::vector<gfx::Color> colors = BackgroundColors();
  gfx::Rect area = rc_paint_;
  // With a shadow, rc_paint_ can reach past the item, so the fill is kept to the item rectangle;
  // an empty overlap paints nothing.
  if (look_.shadow_size() > 0) {
    area = area.Intersect(rc_item_);
    if (area.IsEmpty())
      return;
  }
  // One colour gives a solid fill, skipped when 0. Two or three give a gradient over the whole
  // item in the gradient_ direction, with the look's opacity and stop positions.
  if (colors.size() == 1) {
    if (colors[0])
      skia_paint::FillSolid(canvas, area, colors[0], look_.opacity());
  } else {
    PaintSkiaGradient(&canvas, colors, gfx::RectF(rc_item_), gradient_, look_.opacity(),
                      look_.gradient_positions());
  }
}

ImagePaintOptions CRoundButtonUI::ImageOptions() const { return look_.ImageOptions(manager_); }

// An empty descriptor gives false without calling the painter, so callers can fall back.
bool CRoundButtonUI::PaintImage(gfx::Canvas& canvas, const std::string& descriptor) {
  return !descriptor.empty() &&
         PaintSkiaImage(canvas, manager_, rc_item_, rc_paint_, descriptor, ImageOptions());
}

void CRoundButtonUI::PaintBkImage(gfx::Canvas& canvas) {
  // The toolkit's own background image drawing is used only when the painter reports failure.
  if (!bk_image_.empty() && !PaintImage(canvas, bk_image_))
    CButtonUI::PaintBkImage(canvas);
}

void CRoundButtonUI::PaintStatusImage(gfx::Canvas& canvas) {
  // Run before button_state_ is read, because the disabled flag is tested here rather than
  // IsEnabled.
  RefreshStateFlags();
  const std::string* image = nullptr;
  // Disabled beats pushed, pushed beats hot, hot beats focused. A state image that is unset or
  // fails to paint falls through to the normal image.
  if ((button_state_ & ui::UISTATE_DISABLED) && !disabled_image_.empty())
    image = &disabled_image_;
  else if ((button_state_ & ui::UISTATE_PUSHED) && !pushed_image_.empty())
    image = &pushed_image_;
  else if ((button_state_ & ui::UISTATE_HOT) && !hot_image_.empty())
    image = &hot_image_;
  else if ((button_state_ & ui::UISTATE_FOCUSED) && !focused_image_.empty())
    image = &focused_image_;
  if (image && PaintImage(canvas, *image))
    return;
  PaintImage(canvas, normal_image_);
}

void CRoundButtonUI::PaintForeColor(gfx::Canvas& canvas) {
  if (!fore_color_)
    return;
  gfx::Rect area = rc_paint_;
  // Same shadow rule as the background: the colour stays inside the item rectangle.
  if (look_.shadow_size() > 0)
    area = area.Intersect(rc_item_);
  skia_paint::FillSolid(canvas, area, fore_color_, look_.opacity());
}

void CRoundButtonUI::PaintForeImage(gfx::Canvas& canvas) {
  const std::string* image = nullptr;
  // Chosen from IsEnabled and the pushed and hot flags; an empty or failing state image falls back
  // to fore_image_.
  if (!IsEnabled())
    image = &disabled_fore_image_;
  else if (button_state_ & ui::UISTATE_PUSHED)
    image = &pushed_fore_image_;
  else if (button_state_ & ui::UISTATE_HOT)
    image = &hot_fore_image_;
  if (image && !image->empty() && PaintImage(canvas, *image))
    return;
  PaintImage(canvas, fore_image_);
}

void CRoundButtonUI::PaintText(gfx::Canvas& canvas) {
  // Gradient text is used only when "textcolor2" is set and no background gradient direction is
  // given; with a direction, "skiatext" mode draws the gradient instead.
  if (text_color2_ && gradient_.empty()) {
    PaintGradientText(canvas);
    return;
  }
  if (skia_text_) {
    PaintSkiaTextMode(canvas);
    return;
  }
  CButtonUI::PaintText(canvas);
}

void CRoundButtonUI::PaintGradientText(gfx::Canvas& c) {
  std::string text = GetDisplayText();
  if (text.empty())
    return;
  // Falls back from the button's text colour to the manager's default font colour, then to opaque
  // black when there is no manager.
  gfx::Color base =
      text_color_ ? text_color_ : (manager_ ? manager_->GetDefaultFontColor() : 0xFF000000);
  // The gradient runs left to right across the whole item, not the padded text rect, and mirrors
  // beyond its ends.
  gfx::LinearGradient g;
  g.start = {static_cast<float>(rc_item_.left), 0};
  g.end = {static_cast<float>(rc_item_.right), 0};
  g.tile = gfx::TileMode::kMirror;
  // With a third colour the ramp has four stops: the base colour at 0 and again, with extra alpha
  // bits set, at 0.35, then the second colour at 0.45 and the third at 1.
  if (text_color3_) {
    g.colors = {base, base | 0xF0000000u, text_color2_, text_color3_};
    g.positions = {0.f, 0.35f, 0.45f, 1.f};
  } else {
    g.colors = {base, text_color2_};
    g.positions = {0.f, 1.f};
  }
  gfx::Font font;
  font.family = kGradientTextFamily;
  // The size comes from "textfont" (12 by default), scaled through the manager, not from the
  // button's font.
  font.size = skia_paint::ScaleInt(manager_, text_font_size_);
  gfx::Rect pad = GetTextPadding();
  gfx::Rect rc = rc_item_.Inset(pad.left, pad.top, pad.right, pad.bottom);
  gfx::TextLayout layout(text, font);
  gfx::Rect ink = layout.ink_bounds();
  float ascent = layout.baseline();
  // The ink box is measured from the baseline, and the baseline is placed so that this box is
  // centred. For example, with rc.top 0, height 40, ink top -14 and bottom 4, the baseline is (40
  // + 14 - 4) / 2 = 25, and the ink spans 11 to 29.
  float bounds_top = ink.top - ascent, bounds_bottom = ink.bottom - ascent;
  float baseline = rc.top + (rc.height() - bounds_top - bounds_bottom) / 2;
  gfx::Paint paint;
  paint.antialias = true;
  paint.shader = std::move(g);
  int saved = c.Save();
  c.ClipRect(gfx::RectF(rc));
  // The layout is placed by its top, one ascent above the chosen baseline.
  c.DrawTextLayout(layout, static_cast<float>(rc.left), baseline - ascent, paint);
  c.RestoreToCount(saved);
}

void CRoundButtonUI::PaintSkiaTextMode(gfx::Canvas& canvas) {
  SkiaTextRequest request;
  request.canvas = &canvas;
  request.text = GetDisplayText();
  if (request.text.empty())
    return;
  if (text_color2_) {
    gfx::LinearGradient g;
    gfx::RectF rc(rc_item_);
    // "deg" angles and "hor" as the gradient painter; everything else vertical.
    std::string_view d = gradient_;
    // Only degree angles and "hor" are honoured; "leftbottom" and the like fall back to top to
    // bottom.
    if (d.find("deg") != std::string_view::npos || ui::EqualsNoCase(d, "hor"))
      GradientPoints(d, rc, &g.start, &g.end);
    else
      GradientPoints("", rc, &g.start, &g.end);
    g.colors = {CurrentTextColor(), text_color2_};
    if (text_color3_)
      g.colors.push_back(text_color3_);
    // Stop positions apply only when their count equals the colour count; otherwise the stops are
    // spaced by default.
    if (look_.gradient_positions().size() == g.colors.size())
      g.positions = look_.gradient_positions();
    request.shader = std::move(g);
  }
  RefreshStateFlags();
  // The look's opacity is folded into the plain colour here, while the shader, if any, keeps its
  // colours.
  request.color = skia_paint::ApplyOpacity(CurrentTextColor(), look_.opacity());
  request.font_id = CurrentFont();
  gfx::Rect pad = GetTextPadding();
  request.rect = rc_item_.Inset(pad.left, pad.top, pad.right, pad.bottom);
  request.format = text_style_;
  PaintSkiaText(manager_, request);
}

ui::Size CRoundButtonUI::EstimateSize(ui::Size available) {
  // Outside "skiatext" mode the button measures itself, and the cache is not used.
  if (!skia_text_)
    return CButtonUI::EstimateSize(available);
  // A positive fixed width and height are returned as they are; a zero side is measured below.
  ui::Size fixed{GetFixedWidth(), GetFixedHeight()};
  if (fixed.cx > 0 && fixed.cy > 0)
    return fixed;
  // The cache is reused only for the same available size and only while no text or attribute
  // change has come in.
  if (!size_stale_ && available == cached_available_)
    return cached_size_;
  gfx::Rect pad = GetTextPadding();
  std::string text = GetDisplayText();
  if (text_style_ & kSingleLine) {
    // A single line is as high as the font's height rounded up, plus the padding and 8.
    if (fixed.cy == 0) {
      gfx::FontMetrics m =
          gfx::GetFontMetrics(manager_ ? manager_->GetFont(CurrentFont()) : gfx::Font{});
      fixed.cy = pad.top + pad.bottom + static_cast<int>(std::ceil(m.height)) + 8;
    }
    // The width is measured only when auto width is on; the text's measured width plus the side
    // padding.
    if (fixed.cx == 0 && IsAutoCalcWidth()) {
      SkiaTextRequest r;
      r.text = text;
      r.rect = {0, 0, 9999, 9999};
      r.font_id = CurrentFont();
      r.format = text_style_ | kCalcRect;
      fixed.cx = PaintSkiaText(manager_, r).width() + pad.left + pad.right;
    }
  } else if (auto_calc_height_ && fixed.cx > 0) {
    // Multi-line text is as high as it needs at the fixed width.
    SkiaTextRequest r;
    r.text = text;
    // Measured at the fixed width less the side padding, so the text wraps as it will when
    // painted.
    r.rect = {0, 0, fixed.cx - pad.left - pad.right, 9999};
    r.font_id = CurrentFont();
    r.format = text_style_ | kCalcRect;
    if (fixed.cy == 0)
      fixed.cy = PaintSkiaText(manager_, r).height() + pad.top + pad.bottom;
  }
  // Whatever was worked out, including zero sides left unmeasured, is cached against this
  // available size.
  cached_available_ = available;
  cached_size_ = fixed;
  size_stale_ = false;
  return fixed;
}

void CRoundButtonUI::PaintBorder(gfx::Canvas& canvas) {
  float w = skia_paint::ScaleFloat(manager_, look_.border_width());
  // The look draws the border only when it has a width and a corner radius; a square or borderless
  // button uses the toolkit's border.
  if (w > 0 && look_.roundcorner() > 0) {
    gfx::Color color = border_color_;
    const StateColors* state = CurrentStateColors();
    // A focus border colour wins while focused, then the state's border colour, then
    // border_color_.
    if (IsFocused() && focus_border_color_)
      color = focus_border_color_;
    else if (state && state->border)
      color = state->border;
    skia_paint::BorderSpec b = look_.Border(manager_, color);
    // Dash lengths and phase are stored unscaled and scaled per paint, so a DPI change takes
    // effect at the next paint.
    for (float d : dash_intervals_)
      b.dash_intervals.push_back(skia_paint::ScaleFloat(manager_, d));
    b.dash_phase = skia_paint::ScaleFloat(manager_, dash_phase_);
    skia_paint::DrawBorder(canvas, manager_, rc_item_, b);
  } else {
    CButtonUI::PaintBorder(canvas);
  }
  // Runs in both branches, closing the clip PaintBkColor opened.
  look_.EndShapeClip(canvas);
}
