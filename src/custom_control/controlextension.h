#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "custom_control/skiapainter.h"
#include "gfx/canvas.h"

namespace ui {
class CPaintManagerUI;
}

// Drawing steps shared by the extended controls and the round button.
namespace skia_paint {

using CornerRadii = std::array<int, 4>;  // top-left, top-right, bottom-right, bottom-left

// Design pixels to device pixels: integers rounded to the nearest, floats as they come at 100
// percent.
int ScaleInt(const ui::CPaintManagerUI* manager, int value);
float ScaleFloat(const ui::CPaintManagerUI* manager, float value);
// The colour's alpha multiplied by the opacity (rounded); the colour as is at exactly 1.
gfx::Color ApplyOpacity(gfx::Color color, float opacity);

// The control's rectangle rounded with the per-corner radii, else the uniform radius (both in
// design pixels), else square.
gfx::Path ShapePath(const ui::CPaintManagerUI* manager, const gfx::RectF& rc,
                    const std::optional<CornerRadii>& radii, int roundcorner);

// The control's rectangle grown by a shadow of `shadow_size` design pixels and its offset.
gfx::Rect ShadowBounds(const ui::CPaintManagerUI* manager, const gfx::Rect& rc, int shadow_size,
                       gfx::Point offset);

struct ShadowSpec {
  gfx::Color color = 0;
  int size = 0;  // design pixels
  gfx::Point offset;
  std::optional<CornerRadii> radii;
  int roundcorner = 0;
  float opacity = 1.f;
};
// A blurred shadow of the shape: only outside the shape without an offset, shifted and cut out
// of the unshifted shape with one. Limited to `dirty`.
void DrawShadow(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                const gfx::Rect& dirty, const ShadowSpec& shadow);
// The blur sigma of a shadow size in device pixels.
inline float ShadowSigma(float size) { return 0.57735f * size + 0.5f; }

// Saves the canvas and clips to the rounded shape, the paint area (when it differs from the
// control) and minus the hole. Returns the save count to end it with.
int BeginShapeClip(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                   const gfx::Rect& paint_area, const std::optional<CornerRadii>& radii,
                   int roundcorner, const gfx::Rect& hollow_rect, int hollow_radius);

// Fills the area with a colour (anti-aliased, opacity applied).
void FillSolid(gfx::Canvas& canvas, const gfx::Rect& area, gfx::Color color, float opacity);

struct BorderSpec {
  gfx::Color color = 0;
  float width = 0;  // device pixels
  std::optional<CornerRadii> radii;
  int roundcorner = 0;
  std::vector<float> dash_intervals;  // device pixels
  float dash_phase = 0;
  float opacity = 1.f;
};
// A circle of radius r - w/2 + 0.25 for a square control whose radius is at least half its
// width; otherwise the rectangle inset by w/2, rounded like the shape.
void DrawBorder(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                const BorderSpec& border);

// The frosted background: what is already painted under the paint area, copied into `copy`
// (remade when the control's size changed) and drawn back blurred by `blur` (design pixels).
void PaintFrostedBackground(gfx::Canvas& canvas, ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                            const gfx::Rect& paint_area, std::array<float, 2> blur,
                            std::shared_ptr<gfx::Image>* copy);

// "a,b,c": floats separated by ",", empty pieces skipped.
std::vector<float> ParseFloatList(std::string_view value);

}  // namespace skia_paint

// The look that the extended controls and the round button share, read from their layout
// attributes: a rounded shape (uniform or per corner), a soft shadow, a fractional border width,
// a frosted background, opacity, gradient stops and blurred images. Sizes are design pixels
// unless said otherwise; the steps scale them with the window. UI thread only.
class ControlExtension {
 public:
  // Reads "roundrect", "roundcorner", "shadowbkcolor", "shadowblursize", "shadowoffset" and
  // "bordersize" by exact name, "bkblur", "gradientpos" and "imgblur" in any case. False for
  // every other name. ("opacity" is each control's own: they compare its name differently.)
  bool SetAttribute(std::string_view name, std::string_view value);
  void set_opacity(float opacity) { opacity_ = opacity; }

  // The control's rectangle grown by the shadow and its offset.
  gfx::Rect PaintBounds(const ui::CPaintManagerUI* manager, const gfx::Rect& rc) const;
  // The shadow in `color` (the shadow colour of the control or of its state), limited to
  // `dirty`. Nothing without a shadow size or colour.
  void DrawShadow(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                  const gfx::Rect& dirty, gfx::Color color) const;
  // Clips the canvas to the shape, the paint area and minus the hole until EndShapeClip. A begin
  // while a clip is active does nothing.
  void BeginShapeClip(gfx::Canvas& canvas, const ui::CPaintManagerUI* manager, const gfx::Rect& rc,
                      const gfx::Rect& paint_area, const gfx::Rect& hollow_rect = {},
                      int hollow_radius = 0);
  void EndShapeClip(gfx::Canvas& canvas);
  // Draws the blurred copy of what lies under the paint area, when "bkblur" is set.
  void PaintFrostedBackground(gfx::Canvas& canvas, ui::CPaintManagerUI* manager,
                              const gfx::Rect& rc, const gfx::Rect& paint_area);
  // The options the image painter takes from this look.
  ImagePaintOptions ImageOptions(const ui::CPaintManagerUI* manager) const;
  // A border of the scaled width in `color`, shaped like the control, without dashes.
  skia_paint::BorderSpec Border(const ui::CPaintManagerUI* manager, gfx::Color color) const;

  int roundcorner() const { return roundcorner_; }
  const std::optional<skia_paint::CornerRadii>& corner_radii() const { return corner_radii_; }
  bool is_rounded() const { return corner_radii_ || roundcorner_ != 0; }
  gfx::Color shadow_color() const { return shadow_color_; }
  int shadow_size() const { return shadow_size_; }
  gfx::Point shadow_offset() const { return shadow_offset_; }
  float border_width() const { return border_width_; }
  std::array<float, 2> bk_blur() const { return bk_blur_; }
  std::array<float, 2> image_blur() const { return image_blur_; }
  float opacity() const { return opacity_; }
  const std::vector<float>& gradient_positions() const { return gradient_positions_; }

 private:
  int roundcorner_ = 0;
  std::optional<skia_paint::CornerRadii> corner_radii_;
  gfx::Color shadow_color_ = 0;
  int shadow_size_ = 0;
  gfx::Point shadow_offset_;  // device pixels
  float border_width_ = 0;
  int clip_save_count_ = 0;  // the canvas save count to end the shape clip with, 0 when none
  std::array<float, 2> bk_blur_{0, 0};
  std::shared_ptr<gfx::Image> bk_copy_;  // remade when the control's size changes
  float opacity_ = 1.f;
  std::vector<float> gradient_positions_;
  std::array<float, 2> image_blur_{0, 0};
};
