/*
 * Holds the drawing steps that the custom controls share and the per-control look that feeds them.
 * The skia_paint functions scale design sizes through the window's paint manager and build paths,
 * clips and paints on a gfx::Canvas. ControlExtension parses layout attributes into its fields and
 * turns them into specs for those functions. Content painting is bracketed by BeginShapeClip and
 * EndShapeClip. The save count lives in clip_save_count_, so a second begin is ignored until the
 * end restores that count and resets it to zero.
 */
#include "custom_control/controlextension.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/attributetable.h"
#include "ui/paintmanager.h"
#include "ui/uiutil.h"

namespace skia_paint {

int ScaleInt(const ui::CPaintManagerUI* manager, int value) {
  return manager ? manager->Scale(value) : value;
}

float ScaleFloat(const ui::CPaintManagerUI* manager, float value) {
  // With no manager, or at 100 percent, the value passes unchanged. Otherwise it is multiplied
  // with no rounding: 1.5 at 150 percent gives 2.25.
  if (!manager || manager->GetScale() == 100)
    return value;
  return value * manager->GetScale() / 100.f;
}

gfx::Color ApplyOpacity(gfx::Color color, float opacity) {
  if (opacity == 1.f)
    return color;
  // Alpha 200 at opacity 0.5 gives lround(100.0) = 100. A result outside 0..255, from an opacity
  // below 0 or above 1, is clamped.
  long a = std::lround(gfx::ColorA(color) * opacity);
  return gfx::ColorWithAlpha(color, static_cast<unsigned>(std::clamp<long>(a, 0, 255)));
}

gfx::Path ShapePath(const ui::CPaintManagerUI* manager, const gfx::RectF& rc,
                    const std::optional<CornerRadii>& radii, int roundcorner) {
  gfx::Path path;
  // Per-corner radii win over the uniform radius when both are set, and each radius is scaled on
  // its own.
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
  // Grows all four sides by the scaled size, then the offset stretches only the side it points to.
  // The offset itself is not scaled. For example, rc (10,10,50,50), size 4 at 100 percent and
  // offset (3,-2) give (6,4,57,54).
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
  // A zero colour counts as no shadow colour.
  if (shadow.size <= 0 || !shadow.color)
    return;
  gfx::Path path = ShapePath(manager, gfx::RectF(rc), shadow.radii, shadow.roundcorner);
  int saved = canvas.Save();
  gfx::Paint paint;
  paint.antialias = true;
  paint.style = gfx::Paint::Style::kFillAndStroke;
  paint.color = ApplyOpacity(shadow.color, shadow.opacity);
  float sigma = ShadowSigma(static_cast<float>(ScaleInt(manager, shadow.size)));
  // Without an offset, an outer blur draws only outside the shape, so no cut-out clip is needed.
  if (shadow.offset.x == 0 && shadow.offset.y == 0) {
    paint.blur_mask = gfx::BlurMask{gfx::BlurStyle::kOuter, sigma};
  } else {
    paint.blur_mask = gfx::BlurMask{gfx::BlurStyle::kNormal, sigma};
    // With an offset, the shape is drawn shifted with a normal blur. The clip to the shadow
    // bounds, plus the difference clip with the unshifted path, keeps the shadow out of the
    // control. The path may only be offset after that clip has used it.
    canvas.ClipRect(gfx::RectF(ShadowBounds(manager, rc, shadow.size, shadow.offset)));
    canvas.ClipPath(path, gfx::ClipOp::kDifference, true);
    path.Offset(static_cast<float>(shadow.offset.x), static_cast<float>(shadow.offset.y));
  }
  // Limits drawing to the region being repainted. The restore afterwards drops every clip added
  // since the save.
  canvas.ClipRect(gfx::RectF(dirty));
  canvas.DrawPath(path, paint);
  canvas.RestoreToCount(saved);
}

int BeginShapeClip(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                   const gfx::Rect& paint_area, const std::optional<CornerRadii>& radii,
                   int roundcorner, const gfx::Rect& hollow_rect, int hollow_radius) {
  int saved = canvas.Save();
  // Square shapes skip the path clip. The paint area is clipped only when it differs from the
  // control rectangle.
  if (radii || roundcorner != 0)
    canvas.ClipPath(ShapePath(manager, gfx::RectF(rc), radii, roundcorner), gfx::ClipOp::kIntersect,
                    true);
  if (!(paint_area == rc))
    canvas.ClipRect(gfx::RectF(paint_area), gfx::ClipOp::kIntersect, false);
  if (!hollow_rect.IsEmpty()) {
    // The hole is given relative to the control in design pixels. Each edge is scaled and then
    // moved by the control's top-left corner.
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
  // A square control whose scaled radius reaches half its width is stroked as a circle about its
  // centre. For example, a 20x20 control with radius 10 and width 2 gives a circle of radius 10 -
  // 1 + 0.25 = 9.25.
  if (rc.width() == rc.height() && r > 0 && r >= rc.width() / 2.f) {
    path.AddCircle(rc.left + rc.width() / 2.f, rc.top + rc.height() / 2.f, r - w / 2 + 0.25f);
  } else {
    // The stroke is centred on the rectangle inset by half the width, so its outer edge lies on
    // the control's edge.
    gfx::RectF inner = gfx::RectF(rc).Inset(w / 2);
    // The per-corner radii go to ShapePath, which scales them itself. The uniform r has already
    // been scaled above.
    if (border.radii)
      path = ShapePath(manager, inner, border.radii, 0);
    else if (r != 0)
      path.AddRoundRect(inner, static_cast<float>(r));
    else
      path.AddRect(inner);
  }
  canvas.DrawPath(path, paint);
}

void PaintFrostedBackground(gfx::Canvas& canvas, ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                            const gfx::Rect& paint_area, std::array<float, 2> blur,
                            std::shared_ptr<gfx::Image>* copy) {
  // Nothing is drawn without an offscreen image of the window, or for an empty control.
  gfx::Image* window = manager ? manager->GetOffscreenImage() : nullptr;
  if (!window || rc.IsEmpty())
    return;
  // The copy lives in the caller's pointer and is remade only when the control's size changes, so
  // later paints reuse it. A failed creation leaves it null, and nothing is drawn.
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
  // Copies each row at 4 bytes per pixel. The source is in window coordinates; the destination is
  // in coordinates relative to the control, so the copy's origin is rc's top-left.
  for (int y = area.top; y < area.bottom; ++y)
    std::memcpy(to + static_cast<size_t>(y - rc.top) * dst.stride() + (area.left - rc.left) * 4,
                from + static_cast<size_t>(y) * window->stride() + area.left * 4,
                static_cast<size_t>(area.width()) * 4);
  dst.MarkDirty();
  float sx = ScaleFloat(manager, blur[0]), sy = ScaleFloat(manager, blur[1]);
  // The drawn region is the paint area grown by three times the scaled blur on each side, then
  // limited to the control. For example, paint area (0,0,100,40) with blur (2,2) at 100 percent
  // gives (-6,-6,106,46) before that limit.
  gfx::RectF grown(paint_area.left - 3 * sx, paint_area.top - 3 * sy, paint_area.right + 3 * sx,
                   paint_area.bottom + 3 * sy);
  gfx::RectF dest = grown.Intersect(gfx::RectF(rc));
  // The same region in the copy's own coordinates, since the copy starts at rc's top-left.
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
  // The input "1,,2.5," gives {1, 2.5}. The empty piece is skipped, and after the trailing comma
  // the rest is empty, which ends the loop.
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

namespace {

// Reads two numbers through ui::ParseDoubles and narrows each to float.
std::array<float, 2> ParseFloatPair(std::string_view value) {
  auto v = ui::ParseDoubles(value, 2);
  return {static_cast<float>(v[0]), static_cast<float>(v[1])};
}

skia_paint::CornerRadii ParseCornerRadii(std::string_view value) {
  auto v = ui::ParseLongs(value, 4);
  return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
          static_cast<int>(v[3])};
}

gfx::Point ParseOffset(std::string_view value) {
  auto v = ui::ParseLongs(value, 2);
  return {static_cast<int>(v[0]), static_cast<int>(v[1])};
}

}  // namespace

bool ControlExtension::SetAttribute(std::string_view name, std::string_view value) {
  using C = ControlExtension;
  using ui::kAnyCase;
  using ui::SetMember;
  // The table is built once, on the first call, and shared by every instance. Each entry pairs a
  // name with its parser and the member that the parsed value is stored in.
  static const ui::AttributeTable<C> kAttributes{
      {"roundrect", ParseCornerRadii, SetMember(&C::corner_radii_)},
      {"roundcorner", ui::ParseInt, SetMember(&C::roundcorner_)},
      {"shadowbkcolor", ui::ParseColor, SetMember(&C::shadow_color_)},
      {"shadowblursize", ui::ParseInt, SetMember(&C::shadow_size_)},
      {"shadowoffset", ParseOffset, SetMember(&C::shadow_offset_)},
      {"bordersize", ui::ParseFloat, SetMember(&C::border_width_)},
      {kAnyCase, "bkblur", ParseFloatPair, SetMember(&C::bk_blur_)},
      {kAnyCase, "gradientpos", skia_paint::ParseFloatList, SetMember(&C::gradient_positions_)},
      {kAnyCase, "imgblur", ParseFloatPair, SetMember(&C::image_blur_)},
  };
  return kAttributes.Apply(*this, name, value);
}

gfx::Rect ControlExtension::PaintBounds(const ui::CPaintManagerUI* manager,
                                        const gfx::Rect& rc) const {
  // The shadow size is scaled inside ShadowBounds; the offset is used as stored.
  return skia_paint::ShadowBounds(manager, rc, shadow_size_, shadow_offset_);
}

void ControlExtension::DrawShadow(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager,
                                  const gfx::Rect& rc, const gfx::Rect& dirty,
                                  gfx::Color color) const {
  // The spec copies the control's shape and opacity, so the shadow follows the same rounded
  // outline and fades with the control.
  if (shadow_size_ <= 0)
    return;
  skia_paint::ShadowSpec s;
  s.color = color;
  s.size = shadow_size_;
  s.offset = shadow_offset_;
  s.radii = corner_radii_;
  s.roundcorner = roundcorner_;
  s.opacity = opacity_;
  skia_paint::DrawShadow(canvas, manager, rc, dirty, s);
}

void ControlExtension::BeginShapeClip(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager,
                                      const gfx::Rect& rc, const gfx::Rect& paint_area,
                                      const gfx::Rect& hollow_rect, int hollow_radius) {
  // Ignoring a nested begin means a single EndShapeClip always restores to the first save.
  if (clip_save_count_ >= 1)
    return;
  clip_save_count_ = skia_paint::BeginShapeClip(canvas, manager, rc, paint_area, corner_radii_,
                                                roundcorner_, hollow_rect, hollow_radius);
}

void ControlExtension::EndShapeClip(gfx::Canvas& canvas) {
  if (clip_save_count_ >= 1) {
    // Restoring to the saved count drops the shape clips along with any later saves, then marks
    // that no clip is active.
    canvas.RestoreToCount(clip_save_count_);
    clip_save_count_ = 0;
  }
}

void ControlExtension::PaintFrostedBackground(gfx::Canvas& canvas, ui::CPaintManagerUI* manager,
                                              const gfx::Rect& rc, const gfx::Rect& paint_area) {
  // A blur of zero on both axes means the attribute was never set. Scaling happens inside
  // skia_paint.
  if (bk_blur_[0] != 0 || bk_blur_[1] != 0)
    skia_paint::PaintFrostedBackground(canvas, manager, rc, paint_area, bk_blur_, &bk_copy_);
}

ImagePaintOptions ControlExtension::ImageOptions(const ui::CPaintManagerUI* manager) const {
  ImagePaintOptions o;
  o.shadow_size = shadow_size_;
  o.opacity = opacity_;
  // The image filter is set only when either axis is non-zero, and it is scaled here to device
  // pixels.
  if (image_blur_[0] != 0 || image_blur_[1] != 0)
    o.image_filter = gfx::ImageBlur{skia_paint::ScaleFloat(manager, image_blur_[0]),
                                    skia_paint::ScaleFloat(manager, image_blur_[1])};
  return o;
}

skia_paint::BorderSpec ControlExtension::Border(const ui::CPaintManagerUI* manager,
                                                gfx::Color color) const {
  skia_paint::BorderSpec b;
  b.color = color;
  // Only the width is scaled here. The radii and the uniform radius stay in design pixels, and
  // DrawBorder scales them.
  b.width = skia_paint::ScaleFloat(manager, border_width_);
  b.radii = corner_radii_;
  b.roundcorner = roundcorner_;
  b.opacity = opacity_;
  return b;
}
