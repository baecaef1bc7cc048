#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "custom_control/controlextension.h"
#include "custom_control/textpainter.h"
#include "ui/button.h"

// The toolkit button painted with the extended controls' rules: a rounded, shadowed, bordered
// background with up to three gradient colours per state, images through the image painter,
// and optionally text through PaintSkiaText ("skiatext") or a horizontal gradient text
// ("textcolor2"). Reports the button's class name.
class CRoundButtonUI : public ui::CButtonUI {
 public:
  CRoundButtonUI() = default;

  gfx::Rect GetPaintBounds() const override;
  ui::Size EstimateSize(ui::Size available) override;
  int GetCornerRadius() const override { return Scale(look_.roundcorner()); }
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
  int text_font_size() const { return text_font_size_; }
  float border_width() const { return look_.border_width(); }

 private:
  // The colours one state of the button has beside the toolkit's own.
  struct StateColors {
    gfx::Color shadow = 0, border = 0, bk2 = 0, bk3 = 0;
  };
  // The state colours for the current state (disabled, pushed, hot in that order), or none.
  const StateColors* CurrentStateColors() const;

  ImagePaintOptions ImageOptions() const;
  bool PaintImage(gfx::Canvas& canvas, const std::string& descriptor);
  void PaintGradientText(gfx::Canvas& canvas);
  void PaintSkiaTextMode(gfx::Canvas& canvas);

  ControlExtension look_;
  StateColors hot_, pushed_, disabled_;
  gfx::Color text_color2_ = 0, text_color3_ = 0;
  int text_font_size_ = 12;
  std::string disabled_fore_image_;
  bool skia_text_ = false;
  bool auto_calc_height_ = false;
  std::vector<float> dash_intervals_;
  float dash_phase_ = 1.f;

  // Size estimation cache.
  ui::Size cached_available_{-1, -1};
  ui::Size cached_size_;
  bool size_stale_ = true;
};
