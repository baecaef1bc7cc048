#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ui/attributetable.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/layouts.h"
#include "ui/paintmanager.h"
#include "ui/uiutil.h"

// Drawing shared by the accent controls.
namespace accent_paint {

using CornerRadii = std::array<int, 4>;  // top-left, top-right, bottom-right, bottom-left

// Four quarter arcs joined by straight edges; a corner of radius 0 stays square.
gfx::Path RoundedPath(const gfx::RectF& rc, const CornerRadii& radii);

// The brush of a colour list over `rc`: one colour solid, two a horizontal gradient at 0 and 1,
// three at 0, 0.3 and 1 (tiled).
gfx::Paint BrushFor(const std::vector<gfx::Color>& colors, const gfx::Rect& rc);

// Button rule: a state colour alone while disabled, pushed or hot (falling back to "bkcolor"),
// otherwise "bkcolor" then "bkcolor2" and "bkcolor3" when set.
std::vector<gfx::Color> ButtonColors(const ui::CButtonUI& button);

}  // namespace accent_paint

// A toolkit control with a rounded, anti-aliased background and border painted straight onto
// the paint pass's canvas: no shadows, clipping or opacity. Radii are in pixels (not scaled).
template <typename Base>
class GDIPlusControl : public Base {
 public:
  void SetAttribute(std::string_view name, std::string_view value) override {
    using C = GDIPlusControl;
    static const ui::AttributeTable<C> kStopped{
        {"roundrect",
         [](C& c, std::string_view v) {
           auto r = ui::ParseLongs(v, 4);
           c.corner_radii_ =
               accent_paint::CornerRadii{static_cast<int>(r[0]), static_cast<int>(r[1]),
                                         static_cast<int>(r[2]), static_cast<int>(r[3])};
           c.Invalidate();
         }},
    };
    // Read here and then passed on to the base type as well.
    static const ui::AttributeTable<C> kPassedOn{
        {"roundcorner", ui::ParseInt, [](C& c, int radius) { c.roundcorner_ = radius; }},
    };
    if (kStopped.Apply(*this, name, value))
      return;
    kPassedOn.Apply(*this, name, value);
    Base::SetAttribute(name, value);
  }

  // The background colours by the class's rule.
  std::vector<gfx::Color> Colors() const {
    if constexpr (std::is_base_of_v<ui::COptionUI, Base>) {
      if (this->IsSelected())
        return {this->GetSelectedBkColor()};
    }
    if constexpr (std::is_base_of_v<ui::CButtonUI, Base>)
      return accent_paint::ButtonColors(*this);
    return {this->bk_color_};
  }

  void PaintBkColor(gfx::Canvas& canvas) override {
    if (!roundcorner_ && !corner_radii_) {
      Base::PaintBkColor(canvas);
      return;
    }
    std::vector<gfx::Color> colors = Colors();
    if (colors.empty() || (colors.size() == 1 && colors[0] == 0)) {
      Base::PaintBkColor(canvas);
      return;
    }
    int b = this->GetBorderSize();
    gfx::Rect rc = this->rc_item_.Inset(b, b, b, b);
    accent_paint::CornerRadii radii =
        corner_radii_
            ? *corner_radii_
            : accent_paint::CornerRadii{roundcorner_, roundcorner_, roundcorner_, roundcorner_};
    canvas.DrawPath(accent_paint::RoundedPath(gfx::RectF(rc), radii),
                    accent_paint::BrushFor(colors, rc));
  }

  void PaintBorder(gfx::Canvas& canvas) override {
    int w = this->GetBorderSize();
    if (roundcorner_ == 0 || w == 0) {
      Base::PaintBorder(canvas);
      return;
    }
    gfx::Color color = this->border_color_;
    if (this->IsFocused() && this->focus_border_color_)
      color = this->focus_border_color_;
    if (!color)
      return;
    gfx::Paint pen;
    pen.antialias = true;
    pen.style = gfx::Paint::Style::kStroke;
    pen.stroke_width = static_cast<float>(w);
    pen.color = color;
    gfx::Rect rc = this->rc_item_.Inset(w, w, w, w);
    canvas.DrawPath(accent_paint::RoundedPath(
                        gfx::RectF(rc), {roundcorner_, roundcorner_, roundcorner_, roundcorner_}),
                    pen);
  }

  int roundcorner() const { return roundcorner_; }
  int GetCornerRadius() const override { return this->Scale(roundcorner_); }
  const std::optional<accent_paint::CornerRadii>& corner_radii() const { return corner_radii_; }

 private:
  int roundcorner_ = 0;
  std::optional<accent_paint::CornerRadii> corner_radii_;
};

using CButtonPlusUI = GDIPlusControl<ui::CButtonUI>;
using CHorizontalLayoutPlusUI = GDIPlusControl<ui::CHorizontalLayoutUI>;
using CVerticalLayoutPlusUI = GDIPlusControl<ui::CVerticalLayoutUI>;
using COptionPlusUI = GDIPlusControl<ui::COptionUI>;
using CLabelPlusUI = GDIPlusControl<ui::CLabelUI>;
