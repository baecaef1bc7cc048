#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "custom_control/controlextension.h"
#include "ui/attributetable.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/label.h"
#include "ui/layouts.h"
#include "ui/list.h"
#include "ui/paintmanager.h"
#include "ui/richedit.h"
#include "ui/uiutil.h"

// Extra colours of a control by state, set through layout attributes. The three lookups take
// the toolkit's state flags and give 0 for none.
class ExtensionStyle {
 public:
  explicit ExtensionStyle(ui::CControlUI* control) : control_(control) {}
  virtual ~ExtensionStyle() = default;
  virtual void SetAttribute(std::string_view name, std::string_view value) {
    (void)name;
    (void)value;
  }
  virtual gfx::Color ShadowColorFor(uint32_t state) const { return (void)state, 0; }
  virtual gfx::Color BorderColorFor(uint32_t state) const { return (void)state, 0; }
  virtual gfx::Color BkColor2For(uint32_t state) const { return (void)state, 0; }

 protected:
  ui::CControlUI* control_;
};

// Hot, pushed and disabled colours: disabled wins over pushed, pushed over hot.
class ButtonExtensionStyle : public ExtensionStyle {
 public:
  using ExtensionStyle::ExtensionStyle;
  void SetAttribute(std::string_view name, std::string_view value) override;
  gfx::Color ShadowColorFor(uint32_t state) const override;
  gfx::Color BorderColorFor(uint32_t state) const override;
  gfx::Color BkColor2For(uint32_t state) const override;

 protected:
  struct StateColors {
    gfx::Color hot = 0, pushed = 0, disabled = 0;
    gfx::Color For(uint32_t state) const;
  };
  StateColors shadow_, border_, bk2_;
};

// The button's colours, and while the option is selected its selected colours (also when 0).
class OptionExtensionStyle : public ButtonExtensionStyle {
 public:
  using ButtonExtensionStyle::ButtonExtensionStyle;
  void SetAttribute(std::string_view name, std::string_view value) override;
  gfx::Color ShadowColorFor(uint32_t state) const override;
  gfx::Color BorderColorFor(uint32_t state) const override;
  gfx::Color BkColor2For(uint32_t state) const override;

 private:
  bool IsSelected() const;
  gfx::Color selected_shadow_ = 0, selected_border_ = 0, selected_bk2_ = 0;
};

// A toolkit control painted with anti-aliased vector drawing: rounded (uniform or per corner)
// and hollow shapes, soft shadows, a frosted background, gradients, opacity, blurred images and
// fractional or dashed borders, from extra layout attributes. Every step draws on the canvas
// the paint pass hands it. `kContainer` types can clip their children to the rounded shape
// ("clipchild").
template <typename Base, typename Style, bool kContainer>
class SkiaControl : public Base {
 public:
  SkiaControl() : style_(std::make_unique<Style>(this)) {}
  ~SkiaControl() override = default;

  gfx::Rect GetPaintBounds() const override {
    return look_.PaintBounds(this->manager_, this->rc_item_);
  }

  bool Paint(gfx::Canvas& canvas, const gfx::Rect& dirty, ui::CControlUI* stop) override {
    if (stop == this)
      return false;
    this->rc_paint_ = dirty.Intersect(GetPaintBounds());
    if (this->rc_paint_.IsEmpty())
      return true;
    DrawShadow(canvas, dirty);
    if (look_.shadow_size() > 0) {
      this->rc_paint_ = this->rc_paint_.Intersect(this->rc_item_);
      if (this->rc_paint_.IsEmpty())
        return true;
    }
    if (clip_children_)
      BeginShapeClip(canvas);
    bool go_on = Base::DoPaint(canvas, this->rc_paint_, stop);
    look_.EndShapeClip(canvas);  // also a clip begun by a step whose border step never ran
    return go_on;
  }

  void PaintBkColor(gfx::Canvas& canvas) override {
    if (!clip_children_)
      BeginShapeClip(canvas);
    look_.PaintFrostedBackground(canvas, this->manager_, this->rc_item_, this->rc_paint_);
    gfx::Color primary = PrimaryBkColor();
    if (!primary)
      return;
    gfx::Rect area = this->rc_paint_;
    if (look_.shadow_size() > 0) {
      area = area.Intersect(this->rc_item_);
      if (area.IsEmpty())
        return;
    }
    gfx::Color second = this->bk_color2_;
    if (uint32_t state = State())
      second = style_->BkColor2For(state);
    if (second)
      PaintSkiaGradient(&canvas, {primary, second}, gfx::RectF(this->rc_item_), this->gradient_,
                        look_.opacity(), look_.gradient_positions());
    else
      skia_paint::FillSolid(canvas, area, primary, look_.opacity());
  }

  void PaintBkImage(gfx::Canvas& canvas) override {
    if (this->bk_image_.empty())
      return;
    if (!PaintSkiaImage(canvas, this->manager_, this->rc_item_, this->rc_paint_, this->bk_image_,
                        look_.ImageOptions(this->manager_)))
      Base::PaintBkImage(canvas);
  }

  void PaintForeColor(gfx::Canvas& canvas) override {
    if (!this->fore_color_)
      return;
    gfx::Rect area = this->rc_paint_;
    if (look_.shadow_size() > 0)
      area = area.Intersect(this->rc_item_);
    if (!area.IsEmpty())
      skia_paint::FillSolid(canvas, area, this->fore_color_, look_.opacity());
  }

  void PaintForeImage(gfx::Canvas& canvas) override {
    if (!this->fore_image_.empty())
      PaintSkiaImage(canvas, this->manager_, this->rc_item_, this->rc_paint_, this->fore_image_,
                     look_.ImageOptions(this->manager_));
  }

  void PaintBorder(gfx::Canvas& canvas) override {
    DrawBorderStep(canvas);
    if (!clip_children_)
      look_.EndShapeClip(canvas);
    if constexpr (kContainer) {
      if (clip_children_) {
        gfx::Rect inner = this->rc_item_;
        gfx::Rect inset = this->GetInset();
        inner = inner.Inset(inset.left, inset.top, inset.right, inset.bottom);
        canvas.ClipRect(gfx::RectF(inner), gfx::ClipOp::kIntersect, false);
      }
    }
  }

  // The shape, the shadow's colour and size, the hole and opacity stop here; every other name
  // (the look's other attributes too) goes on to the style and then to the base type.
  void SetAttribute(std::string_view name, std::string_view value) override {
    using C = SkiaControl;
    static const ui::AttributeTable<C> kStopped{
        {"hollowrect", ui::ParseRect, ui::SetMember(&C::hollow_rect_)},
        {"hollowroundcorner", ui::ParseInt, ui::SetMember(&C::hollow_radius_)},
        {"opacity", ui::ParseFloat,
         [](C& c, float opacity) {
           c.look_.set_opacity(opacity);
           c.Invalidate();
         }},
    };
    static constexpr std::string_view kStoppedLook[] = {"roundrect", "roundcorner", "shadowbkcolor",
                                                        "shadowblursize"};
    static const ui::AttributeTable<C> kPassedOn{
        {"clipchild", [](C& c, std::string_view v) { c.clip_children_ = v == "true"; }},
    };
    if (kStopped.Apply(*this, name, value))
      return;
    const gfx::Rect old_bounds = GetPaintBounds();
    if (look_.SetAttribute(name, value)) {
      if (this->manager_ && this->IsVisible())  // the old shadow's area too
        this->manager_->Invalidate(old_bounds.Union(GetPaintBounds()));
      if (std::ranges::find(kStoppedLook, name) != std::end(kStoppedLook))
        return;
    } else {
      kPassedOn.Apply(*this, name, value);
    }
    // "dashinterval" and "dashphase" are accepted and ignored (the dash comes from the style).
    style_->SetAttribute(name, value);
    Base::SetAttribute(name, value);
  }

  // ---- read access for callers and tests
  ExtensionStyle* style() const { return style_.get(); }
  int roundcorner() const { return look_.roundcorner(); }
  int GetCornerRadius() const override { return this->Scale(look_.roundcorner()); }
  const std::optional<skia_paint::CornerRadii>& corner_radii() const {
    return look_.corner_radii();
  }
  gfx::Color shadow_color() const { return look_.shadow_color(); }
  int shadow_size() const { return look_.shadow_size(); }
  gfx::Point shadow_offset() const { return look_.shadow_offset(); }
  float border_width() const { return look_.border_width(); }
  bool clip_children() const { return clip_children_; }
  const gfx::Rect& hollow_rect() const { return hollow_rect_; }
  std::array<float, 2> bk_blur() const { return look_.bk_blur(); }
  std::array<float, 2> image_blur() const { return look_.image_blur(); }
  float opacity() const { return look_.opacity(); }
  const std::vector<float>& gradient_positions() const { return look_.gradient_positions(); }
  // The state handed to the style's lookups: the hot, pushed and selected flags the base type
  // keeps (a button, an edit, a combo, a list item), focused, disabled, and for options the
  // option's own selected state. 0 for the plain style, which has no state colours.
  uint32_t State() const {
    if constexpr (std::is_same_v<Style, ExtensionStyle>) {
      return 0;
    } else {
      uint32_t state = 0;
      if constexpr (requires(const Base& base) { base.GetButtonState(); })
        state =
            this->GetButtonState() & (ui::UISTATE_HOT | ui::UISTATE_PUSHED | ui::UISTATE_SELECTED);
      if constexpr (std::is_base_of_v<ui::COptionUI, Base>) {
        if (this->IsSelected())
          state |= ui::UISTATE_SELECTED;
      }
      if (this->IsFocused())
        state |= ui::UISTATE_FOCUSED;
      if (!this->IsEnabled())
        state |= ui::UISTATE_DISABLED;
      return state;
    }
  }

 private:
  gfx::Color PrimaryBkColor() const {
    if constexpr (std::is_base_of_v<ui::COptionUI, Base>) {
      if (this->IsSelected())
        return this->GetSelectedBkColor();
      gfx::Color c = 0;
      uint32_t state = this->GetButtonState();
      if (!this->IsEnabled())
        c = this->GetDisabledBkColor();
      else if (state & ui::UISTATE_PUSHED)
        c = this->GetPushedBkColor();
      else if (state & ui::UISTATE_HOT)
        c = this->GetHotBkColor();
      return c ? c : this->bk_color_;
    } else {
      return this->bk_color_;
    }
  }

  void DrawShadow(gfx::Canvas& c, const gfx::Rect& dirty) {
    gfx::Color color = look_.shadow_color();
    if (uint32_t state = State())
      if (gfx::Color state_color = style_->ShadowColorFor(state))
        color = state_color;
    look_.DrawShadow(c, this->manager_, this->rc_item_, dirty, color);
  }

  void BeginShapeClip(gfx::Canvas& c) {
    look_.BeginShapeClip(c, this->manager_, this->rc_item_, this->rc_paint_, hollow_rect_,
                         hollow_radius_);
  }

  void DrawBorderStep(gfx::Canvas& c) {
    if (!look_.is_rounded() && this->border_style_ != 0) {
      Base::PaintBorder(c);  // dashed square borders are the toolkit's
      return;
    }
    gfx::Color color = 0;
    if (this->IsFocused() && this->focus_border_color_)
      color = this->focus_border_color_;
    else if (gfx::Color state_color = style_->BorderColorFor(State()))
      color = state_color;
    else
      color = this->border_color_;
    if (!color)
      return;
    skia_paint::BorderSpec b = look_.Border(this->manager_, color);
    int style = this->border_style_;
    if (style >= 1 && style <= 4)
      b.dash_intervals = kDashTable[style];
    skia_paint::DrawBorder(c, this->manager_, this->rc_item_, b);
  }

  inline static const std::vector<float> kDashTable[5] = {{1},
                                                          {5, 5},
                                                          {1, 4},
                                                          {4, 1, 1, 1},
                                                          {4, 1, 1, 1, 1, 1}};

  std::unique_ptr<Style> style_;
  ControlExtension look_;
  bool clip_children_ = false;
  gfx::Rect hollow_rect_;
  int hollow_radius_ = 0;
};

// The seventeen extended controls ("C" + element + "UI"; the layout writes "LabelEx" ...).
using CControlExUI = SkiaControl<ui::CControlUI, ExtensionStyle, false>;
using CEditExUI = SkiaControl<ui::CEditUI, ButtonExtensionStyle, false>;
using CRichEditExUI = SkiaControl<ui::CRichEditUI, ButtonExtensionStyle, true>;
using CHorizontalLayoutExUI = SkiaControl<ui::CHorizontalLayoutUI, ButtonExtensionStyle, true>;
using CVerticalLayoutExUI = SkiaControl<ui::CVerticalLayoutUI, ButtonExtensionStyle, true>;
using CContainerExUI = SkiaControl<ui::CContainerUI, ExtensionStyle, true>;
using COptionExUI = SkiaControl<ui::COptionUI, OptionExtensionStyle, false>;
using CLabelExUI = SkiaControl<ui::CLabelUI, ExtensionStyle, false>;
using CListHeaderExUI = SkiaControl<ui::CListHeaderUI, ButtonExtensionStyle, true>;
using CComboExUI = SkiaControl<ui::CComboUI, ButtonExtensionStyle, true>;
using CTextExUI = SkiaControl<ui::CTextUI, ExtensionStyle, false>;
using CTabLayoutExUI = SkiaControl<ui::CTabLayoutUI, ExtensionStyle, true>;
using CProgressExUI = SkiaControl<ui::CProgressUI, ExtensionStyle, false>;
using CList2ExUI = SkiaControl<ui::CListUI, ButtonExtensionStyle, true>;
using CListContainerElementExUI =
    SkiaControl<ui::CListContainerElementUI, ButtonExtensionStyle, true>;
using CTileLayoutExUI = SkiaControl<ui::CTileLayoutUI, ExtensionStyle, true>;
using CCheckBoxExUI = SkiaControl<ui::CCheckBoxUI, OptionExtensionStyle, false>;
