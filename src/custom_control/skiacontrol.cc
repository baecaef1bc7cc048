#include "custom_control/skiacontrol.h"

#include <algorithm>
#include <cstring>

namespace skia_paint {

int ScaleInt(const ui::CPaintManagerUI* manager, int value) {
  return manager ? manager->Scale(value) : value;
}

float ScaleFloat(const ui::CPaintManagerUI* manager, float value) {
  if (!manager || manager->GetScale() == 100)
    return value;
  return value * manager->GetScale() / 100.f;
}

gfx::Color ApplyOpacity(gfx::Color color, float opacity) {
  if (opacity == 1.f)
    return color;
  long a = std::lround(gfx::ColorA(color) * opacity);
  return gfx::ColorWithAlpha(color, static_cast<unsigned>(std::clamp<long>(a, 0, 255)));
}

gfx::Path ShapePath(const ui::CPaintManagerUI* manager, const gfx::RectF& rc,
                    const std::optional<CornerRadii>& radii, int roundcorner) {
  gfx::Path path;
  if (radii) {
    path.AddRoundRect(rc, {static_cast<float>(ScaleInt(manager, (*radii)[0])),
                           static_cast<float>(ScaleInt(manager, (*radii)[1])),
                           static_cast<float>(ScaleInt(manager, (*radii)[2])),
                           static_cast<float>(ScaleInt(manager, (*radii)[3]))});
  } else if (roundcorner != 0) {
    path.AddRoundRect(rc, static_cast<float>(ScaleInt(manager, roundcorner)));
  } else {
    path.AddRect(rc);
  }
  return path;
}

gfx::Rect ShadowBounds(const ui::CPaintManagerUI* manager, const gfx::Rect& rc, int shadow_size,
                       gfx::Point offset) {
  if (shadow_size <= 0)
    return rc;
  int s = ScaleInt(manager, shadow_size);
  gfx::Rect b{rc.left - s, rc.top - s, rc.right + s, rc.bottom + s};
  if (offset.x > 0)
    b.right += offset.x;
  else
    b.left += offset.x;
  if (offset.y > 0)
    b.bottom += offset.y;
  else
    b.top += offset.y;
  return b;
}

void DrawShadow(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                const gfx::Rect& dirty, const ShadowSpec& shadow) {
  if (shadow.size <= 0 || !shadow.color)
    return;
  gfx::Path path = ShapePath(manager, gfx::RectF(rc), shadow.radii, shadow.roundcorner);
  int saved = canvas.Save();
  gfx::Paint paint;
  paint.antialias = true;
  paint.style = gfx::Paint::Style::kFillAndStroke;
  paint.color = ApplyOpacity(shadow.color, shadow.opacity);
  float sigma = ShadowSigma(static_cast<float>(ScaleInt(manager, shadow.size)));
  if (shadow.offset.x == 0 && shadow.offset.y == 0) {
    paint.blur_mask = gfx::BlurMask{gfx::BlurStyle::kOuter, sigma};
  } else {
    paint.blur_mask = gfx::BlurMask{gfx::BlurStyle::kNormal, sigma};
    canvas.ClipRect(gfx::RectF(ShadowBounds(manager, rc, shadow.size, shadow.offset)));
    canvas.ClipPath(path, gfx::ClipOp::kDifference, true);
    path.Offset(static_cast<float>(shadow.offset.x), static_cast<float>(shadow.offset.y));
  }
  canvas.ClipRect(gfx::RectF(dirty));
  canvas.DrawPath(path, paint);
  canvas.RestoreToCount(saved);
}

int BeginShapeClip(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                   const gfx::Rect& paint_area, const std::optional<CornerRadii>& radii,
                   int roundcorner, const gfx::Rect& hollow_rect, int hollow_radius) {
  int saved = canvas.Save();
  if (radii || roundcorner != 0)
    canvas.ClipPath(ShapePath(manager, gfx::RectF(rc), radii, roundcorner),
                    gfx::ClipOp::kIntersect, true);
  if (!(paint_area == rc))
    canvas.ClipRect(gfx::RectF(paint_area), gfx::ClipOp::kIntersect, false);
  if (!hollow_rect.IsEmpty()) {
    gfx::Rect h{ScaleInt(manager, hollow_rect.left), ScaleInt(manager, hollow_rect.top),
                ScaleInt(manager, hollow_rect.right), ScaleInt(manager, hollow_rect.bottom)};
    gfx::Path hole;
    hole.AddRoundRect(gfx::RectF(h.Offset(rc.left, rc.top)),
                      static_cast<float>(ScaleInt(manager, hollow_radius)));
    canvas.ClipPath(hole, gfx::ClipOp::kDifference, true);
  }
  return saved;
}

void FillSolid(gfx::Canvas& canvas, const gfx::Rect& area, gfx::Color color, float opacity) {
  if (area.IsEmpty())
    return;
  gfx::Paint paint;
  paint.antialias = true;
  paint.style = gfx::Paint::Style::kFillAndStroke;
  paint.color = ApplyOpacity(color, opacity);
  canvas.DrawRect(gfx::RectF(area), paint);
}

void DrawBorder(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                const BorderSpec& border) {
  if (!border.color)
    return;
  gfx::Paint paint;
  paint.antialias = true;
  paint.style = gfx::Paint::Style::kStroke;
  paint.stroke_width = border.width;
  paint.dash_intervals = border.dash_intervals;
  paint.dash_phase = border.dash_phase;
  paint.color = ApplyOpacity(border.color, border.opacity);
  const float w = border.width;
  const int r = ScaleInt(manager, border.roundcorner);
  gfx::Path path;
  if (rc.width() == rc.height() && r > 0 && r >= rc.width() / 2.f) {
    path.AddCircle(rc.left + rc.width() / 2.f, rc.top + rc.height() / 2.f, r - w / 2 + 0.25f);
  } else {
    gfx::RectF inner = gfx::RectF(rc).Inset(w / 2);
    if (border.radii)
      path = ShapePath(manager, inner, border.radii, 0);
    else if (r != 0)
      path.AddRoundRect(inner, static_cast<float>(r));
    else
      path.AddRect(inner);
  }
  canvas.DrawPath(path, paint);
}

void PaintFrostedBackground(gfx::Canvas& canvas, ui::CPaintManagerUI* manager,
                            const gfx::Rect& rc, const gfx::Rect& paint_area,
                            std::array<float, 2> blur, std::shared_ptr<gfx::Image>* copy) {
  gfx::Image* window = manager ? manager->GetOffscreenImage() : nullptr;
  if (!window || rc.IsEmpty())
    return;
  if (!*copy || (*copy)->width() != rc.width() || (*copy)->height() != rc.height())
    *copy = gfx::Image::Create(rc.width(), rc.height());
  if (!*copy)
    return;
  // The pixels already painted under the paint area, at the same place relative to the control.
  gfx::Rect area = paint_area.Intersect(rc).Intersect({0, 0, window->width(), window->height()});
  if (area.IsEmpty())
    return;
  gfx::Image& dst = **copy;
  const uint8_t* from = window->data();
  uint8_t* to = dst.data();
  for (int y = area.top; y < area.bottom; ++y)
    std::memcpy(to + static_cast<size_t>(y - rc.top) * dst.stride() + (area.left - rc.left) * 4,
                from + static_cast<size_t>(y) * window->stride() + area.left * 4,
                static_cast<size_t>(area.width()) * 4);
  dst.MarkDirty();
  float sx = ScaleFloat(manager, blur[0]), sy = ScaleFloat(manager, blur[1]);
  gfx::RectF grown(paint_area.left - 3 * sx, paint_area.top - 3 * sy, paint_area.right + 3 * sx,
                   paint_area.bottom + 3 * sy);
  gfx::RectF dest = grown.Intersect(gfx::RectF(rc));
  gfx::RectF source = dest.Offset(static_cast<float>(-rc.left), static_cast<float>(-rc.top));
  if (dest.IsEmpty())
    return;
  gfx::Paint paint;
  paint.antialias = true;
  paint.image_blur = gfx::ImageBlur{sx, sy};
  canvas.DrawImageRect(dst, source, dest, paint);
}

std::vector<float> ParseFloatList(std::string_view value) {
  std::vector<float> list;
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string_view piece = value.substr(0, comma);
    if (!piece.empty())
      list.push_back(static_cast<float>(ui::ParseDouble(piece)));
    if (comma == std::string_view::npos)
      break;
    value.remove_prefix(comma + 1);
  }
  return list;
}

}  // namespace skia_paint

// ---- extension styles

gfx::Color ButtonExtensionStyle::StateColors::For(uint32_t state) const {
  if (state & ui::UISTATE_DISABLED)
    return disabled;
  if (state & ui::UISTATE_PUSHED)
    return pushed;
  if (state & ui::UISTATE_HOT)
    return hot;
  return 0;
}

void ButtonExtensionStyle::SetAttribute(std::string_view name, std::string_view value) {
  struct Entry {
    const char* name;
    gfx::Color StateColors::*member;
    StateColors ButtonExtensionStyle::*kind;
  };
  static const Entry kEntries[] = {
      {"shadowhotbkcolor", &StateColors::hot, &ButtonExtensionStyle::shadow_},
      {"shadowpushedbkcolor", &StateColors::pushed, &ButtonExtensionStyle::shadow_},
      {"shadowdisabledbkcolor", &StateColors::disabled, &ButtonExtensionStyle::shadow_},
      {"hotbordercolor", &StateColors::hot, &ButtonExtensionStyle::border_},
      {"pushedbordercolor", &StateColors::pushed, &ButtonExtensionStyle::border_},
      {"disabledbordercolor", &StateColors::disabled, &ButtonExtensionStyle::border_},
      {"hotbkcolor2", &StateColors::hot, &ButtonExtensionStyle::bk2_},
      {"pushedbkcolor2", &StateColors::pushed, &ButtonExtensionStyle::bk2_},
      {"disabledbkcolor2", &StateColors::disabled, &ButtonExtensionStyle::bk2_},
  };
  for (const auto& e : kEntries)
    if (name == e.name) {
      (this->*e.kind).*e.member = ui::ParseColor(value);
      return;
    }
}

gfx::Color ButtonExtensionStyle::ShadowColorFor(uint32_t state) const { return shadow_.For(state); }
gfx::Color ButtonExtensionStyle::BorderColorFor(uint32_t state) const { return border_.For(state); }
gfx::Color ButtonExtensionStyle::BkColor2For(uint32_t state) const { return bk2_.For(state); }

bool OptionExtensionStyle::IsSelected() const {
  auto* option = ui::ControlCast<ui::COptionUI>(control_, "Option");
  return option && option->IsSelected();
}

void OptionExtensionStyle::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "shadowselectedbkcolor")
    selected_shadow_ = ui::ParseColor(value);
  else if (name == "selectedbordercolor")
    selected_border_ = ui::ParseColor(value);
  else if (name == "selectedbkcolor2")
    selected_bk2_ = ui::ParseColor(value);
  else
    ButtonExtensionStyle::SetAttribute(name, value);
}

gfx::Color OptionExtensionStyle::ShadowColorFor(uint32_t state) const {
  return IsSelected() ? selected_shadow_ : ButtonExtensionStyle::ShadowColorFor(state);
}
gfx::Color OptionExtensionStyle::BorderColorFor(uint32_t state) const {
  return IsSelected() ? selected_border_ : ButtonExtensionStyle::BorderColorFor(state);
}
gfx::Color OptionExtensionStyle::BkColor2For(uint32_t state) const {
  return IsSelected() ? selected_bk2_ : ButtonExtensionStyle::BkColor2For(state);
}
