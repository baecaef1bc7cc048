#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "custom_control/skiacontrol.h"
#include "ui/button.h"

// Ellipsis flags the text painter honours (any of them).
constexpr unsigned kTextEllipsisFlags = 0x4000 | 0x8000 | 0x40000;

struct SkiaTextRequest {
  std::string text;
  gfx::Rect rect;
  gfx::Color color = 0xFF000000;
  std::optional<gfx::LinearGradient> shader;
  int font_id = -1;
  unsigned format = 0;  // gfx::text_format flags and the ellipsis flags
};

// Draws text on the window's canvas by the toolkit's text-format flags: "&" prefixes (the
// character after a single "&" underlined, "&&" shown as one, unless the no-prefix flag),
// one line or lines broken at CR/LF and wherever the next character would not fit, "..." at the
// end of a cut single or last line with an ellipsis flag, left, centre or right alignment, and
// vertical centring or bottom alignment of a single line. With gfx::text_format::kCalcRect it
// only measures (a width below 1 then counts as 10000). Returns the rectangle the text covers.
gfx::Rect PaintSkiaText(ui::CPaintManagerUI* manager, const SkiaTextRequest& request);

// The toolkit button painted with the extended controls' rules: a rounded, shadowed, bordered
// background with up to three gradient colours per state, images through the image painter,
// and optionally text through PaintSkiaText ("skiatext") or a horizontal gradient text
// ("textcolor2"). Reports the button's class name.
class CRoundButtonUI : public ui::CButtonUI {
 public:
  CRoundButtonUI() = default;

  gfx::Rect GetPaintBounds() const override;
  ui::Size EstimateSize(ui::Size available) override;
  void SetAttribute(std::string_view name, std::string_view value) override;
  void SetText(std::string_view text) override;

  void PaintBkColor(gfx::Canvas& canvas) override;
  void PaintBkImage(gfx::Canvas& canvas) override;
  void PaintStatusImage(gfx::Canvas& canvas) override;
  void PaintForeColor(gfx::Canvas& canvas) override;
  void PaintForeImage(gfx::Canvas& canvas) override;
  void PaintText(gfx::Canvas& canvas) override;
  void PaintBorder(gfx::Canvas& canvas) override;

  // The background colours for the current state: the first always, then the second and third
  // when set.
  std::vector<gfx::Color> BackgroundColors() const;
  bool skia_text() const { return skia_text_; }
  bool keep_canvas_mirror() const { return keep_canvas_mirror_; }
  int text_font_size() const { return text_font_size_; }
  float border_width() const { return border_width_; }

 private:
  gfx::Canvas* WindowCanvas() const;
  ImagePaintOptions ImageOptions() const;
  bool PaintImage(const std::string& descriptor);
  void RefreshFlags();
  void PaintGradientText(gfx::Canvas& canvas);
  void PaintSkiaTextMode();

  int roundcorner_ = 0;
  std::optional<skia_paint::CornerRadii> corner_radii_;
  gfx::Point shadow_offset_;
  gfx::Color shadow_color_ = 0, shadow_hot_color_ = 0, shadow_pushed_color_ = 0,
             shadow_disabled_color_ = 0;
  gfx::Color hot_border_color_ = 0, pushed_border_color_ = 0, disabled_border_color_ = 0;
  gfx::Color hot_bk_color2_ = 0, pushed_bk_color2_ = 0, disabled_bk_color2_ = 0;
  gfx::Color hot_bk_color3_ = 0, pushed_bk_color3_ = 0, disabled_bk_color3_ = 0;
  gfx::Color text_color2_ = 0, text_color3_ = 0;
  int text_font_size_ = 12;
  int shadow_size_ = 0;
  float border_width_ = 0;
  int clip_save_count_ = 0;
  std::string disabled_fore_image_;
  std::array<float, 2> bk_blur_{0, 0};
  std::shared_ptr<gfx::Image> bk_copy_;
  bool skia_text_ = false;
  bool keep_canvas_mirror_ = false;
  bool auto_calc_height_ = false;
  float opacity_ = 1.f;
  std::vector<float> gradient_positions_, dash_intervals_;
  float dash_phase_ = 1.f;
  std::array<float, 2> image_blur_{0, 0};

  // Size estimation cache.
  ui::Size cached_available_{-1, -1};
  ui::Size cached_size_;
  bool size_stale_ = true;
};
