#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "custom_control/canvascache.h"
#include "custom_control/skiapainter.h"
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
void PaintFrostedBackground(gfx::Canvas& canvas, ui::CPaintManagerUI* manager,
                            const gfx::Rect& rc, const gfx::Rect& paint_area,
                            std::array<float, 2> blur, std::shared_ptr<gfx::Image>* copy);

// "a,b,c": floats separated by ",", empty pieces skipped.
std::vector<float> ParseFloatList(std::string_view value);

}  // namespace skia_paint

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
// fractional or dashed borders, from extra layout attributes. Each step falls back to the base
// type's own step when the window has no canvas. `kContainer` types can clip their children to
// the rounded shape ("clipchild").
template <typename Base, typename Style, bool kContainer>
class SkiaControl : public Base {
 public:
  SkiaControl() : style_(std::make_unique<Style>(this)) {}
  ~SkiaControl() override = default;

  gfx::Rect GetPaintBounds() const override {
    if (shadow_size_ <= 0)
      return this->rc_item_;
    return skia_paint::ShadowBounds(this->manager_, this->rc_item_, shadow_size_, shadow_offset_);
  }

  bool Paint(gfx::Canvas& canvas, const gfx::Rect& dirty, ui::CControlUI* stop) override {
    if (stop == this)
      return false;
    gfx::Canvas* c = WindowCanvas();
    if (!c)  // the base's own painting rather than none at all
      return Base::Paint(canvas, dirty, stop);
    this->rc_paint_ = dirty.Intersect(GetPaintBounds());
    if (this->rc_paint_.IsEmpty())
      return true;
    DrawShadow(*c, dirty);
    if (shadow_size_ > 0) {
      this->rc_paint_ = this->rc_paint_.Intersect(this->rc_item_);
      if (this->rc_paint_.IsEmpty())
        return true;
    }
    if (clip_children_)
      BeginShapeClip(*c);
    bool go_on = Base::DoPaint(*c, this->rc_paint_, stop);
    EndShapeClip(*c);  // also a clip begun by a step whose border step never ran
    return go_on;
  }

  void PaintBkColor(gfx::Canvas& canvas) override {
    gfx::Canvas* c = WindowCanvas();
    if (!c) {
      Base::PaintBkColor(canvas);
      return;
    }
    if (!clip_children_)
      BeginShapeClip(*c);
    if (bk_blur_[0] != 0 || bk_blur_[1] != 0)
      skia_paint::PaintFrostedBackground(*c, this->manager_, this->rc_item_, this->rc_paint_,
                                         bk_blur_, &bk_copy_);
    gfx::Color primary = PrimaryBkColor();
    if (!primary)
      return;
    gfx::Rect area = this->rc_paint_;
    if (shadow_size_ > 0) {
      area = area.Intersect(this->rc_item_);
      if (area.IsEmpty())
        return;
    }
    gfx::Color second = this->bk_color2_;
    if (uint32_t state = State())
      second = style_->BkColor2For(state);
    if (second)
      PaintSkiaGradient(c, {primary, second}, gfx::RectF(this->rc_item_), this->gradient_, opacity_,
                        gradient_positions_);
    else
      skia_paint::FillSolid(*c, area, primary, opacity_);
  }

  void PaintBkImage(gfx::Canvas& canvas) override {
    if (this->bk_image_.empty())
      return;
    if (!PaintSkiaImage(this->manager_, this->rc_item_, this->rc_paint_, this->bk_image_,
                        ImageOptions()))
      Base::PaintBkImage(canvas);
  }

  void PaintForeColor(gfx::Canvas& canvas) override {
    gfx::Canvas* c = WindowCanvas();
    if (!c) {
      Base::PaintForeColor(canvas);
      return;
    }
    if (!this->fore_color_)
      return;
    gfx::Rect area = this->rc_paint_;
    if (shadow_size_ > 0)
      area = area.Intersect(this->rc_item_);
    if (!area.IsEmpty())
      skia_paint::FillSolid(*c, area, this->fore_color_, opacity_);
  }

  void PaintForeImage(gfx::Canvas& canvas) override {
    (void)canvas;
    if (!this->fore_image_.empty())
      PaintSkiaImage(this->manager_, this->rc_item_, this->rc_paint_, this->fore_image_,
                     ImageOptions());
  }

  void PaintBorder(gfx::Canvas& canvas) override {
    gfx::Canvas* c = WindowCanvas();
    if (!c) {
      Base::PaintBorder(canvas);
      return;
    }
    DrawBorderStep(*c);
    if (!clip_children_)
      EndShapeClip(*c);
    if constexpr (kContainer) {
      if (clip_children_) {
        gfx::Rect inner = this->rc_item_;
        gfx::Rect inset = this->GetInset();
        inner = inner.Inset(inset.left, inset.top, inset.right, inset.bottom);
        c->ClipRect(gfx::RectF(inner), gfx::ClipOp::kIntersect, false);
      }
    }
  }

  void SetAttribute(std::string_view name, std::string_view value) override {
    using ui::EqualsNoCase;
    if (name == "roundrect") {
      auto v = ui::ParseLongs(value, 4);
      corner_radii_ = skia_paint::CornerRadii{static_cast<int>(v[0]), static_cast<int>(v[1]),
                                              static_cast<int>(v[2]), static_cast<int>(v[3])};
      this->Invalidate();
      return;
    }
    if (name == "roundcorner") {
      roundcorner_ = static_cast<int>(ui::ParseLong(value));
      this->Invalidate();
      return;
    }
    if (name == "shadowbkcolor") {
      shadow_color_ = ui::ParseColor(value);
      this->Invalidate();
      return;
    }
    if (name == "shadowblursize") {
      this->Invalidate();
      shadow_size_ = static_cast<int>(ui::ParseLong(value));
      this->Invalidate();
      return;
    }
    if (name == "hollowrect") {
      hollow_rect_ = ui::ParseRect(value);
      this->Invalidate();
      return;
    }
    if (name == "hollowroundcorner") {
      hollow_radius_ = static_cast<int>(ui::ParseLong(value));
      this->Invalidate();
      return;
    }
    if (name == "opacity") {
      opacity_ = static_cast<float>(ui::ParseDouble(value));
      this->Invalidate();
      return;
    }
    if (name == "shadowoffset") {
      auto v = ui::ParseLongs(value, 2);
      shadow_offset_ = {static_cast<int>(v[0]), static_cast<int>(v[1])};
    } else if (name == "bordersize") {
      border_width_ = static_cast<float>(ui::ParseDouble(value));
    } else if (name == "clipchild") {
      clip_children_ = value == "true";
    } else if (EqualsNoCase(name, "bkblur")) {
      auto v = ui::ParseDoubles(value, 2);
      bk_blur_ = {static_cast<float>(v[0]), static_cast<float>(v[1])};
    } else if (EqualsNoCase(name, "gradientpos")) {
      gradient_positions_ = skia_paint::ParseFloatList(value);
    } else if (EqualsNoCase(name, "imgblur")) {
      auto v = ui::ParseDoubles(value, 2);
      image_blur_ = {static_cast<float>(v[0]), static_cast<float>(v[1])};
    }
    // "dashinterval" and "dashphase" are accepted and ignored (the dash comes from the style).
    style_->SetAttribute(name, value);
    Base::SetAttribute(name, value);
  }

  // ---- read access for callers and tests
  ExtensionStyle* style() const { return style_.get(); }
  int roundcorner() const { return roundcorner_; }
  const std::optional<skia_paint::CornerRadii>& corner_radii() const { return corner_radii_; }
  gfx::Color shadow_color() const { return shadow_color_; }
  int shadow_size() const { return shadow_size_; }
  gfx::Point shadow_offset() const { return shadow_offset_; }
  float border_width() const { return border_width_; }
  bool clip_children() const { return clip_children_; }
  const gfx::Rect& hollow_rect() const { return hollow_rect_; }
  std::array<float, 2> bk_blur() const { return bk_blur_; }
  std::array<float, 2> image_blur() const { return image_blur_; }
  float opacity() const { return opacity_; }
  const std::vector<float>& gradient_positions() const { return gradient_positions_; }
  // The state handed to the style's lookups: the hot and pushed flags the base type keeps (a
  // button, an edit, a combo, a list item), focused, disabled, and for options selected. 0 for the
  // plain style, which has no state colours.
  uint32_t State() const {
    if constexpr (std::is_same_v<Style, ExtensionStyle>) {
      return 0;
    } else {
      uint32_t state = 0;
      if constexpr (requires(const Base& base) { base.GetButtonState(); })
        state = this->GetButtonState() & (ui::UISTATE_HOT | ui::UISTATE_PUSHED);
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
  gfx::Canvas* WindowCanvas() const { return CanvasCache::GetInstance()->Get(this->manager_); }

  ImagePaintOptions ImageOptions() const {
    ImagePaintOptions o;
    o.shadow_size = shadow_size_;
    o.opacity = opacity_;
    if (image_blur_[0] != 0 || image_blur_[1] != 0)
      o.image_filter = gfx::ImageBlur{skia_paint::ScaleFloat(this->manager_, image_blur_[0]),
                                      skia_paint::ScaleFloat(this->manager_, image_blur_[1])};
    return o;
  }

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
    if (shadow_size_ <= 0)
      return;
    skia_paint::ShadowSpec s;
    s.color = shadow_color_;
    if (uint32_t state = State())
      if (gfx::Color sc = style_->ShadowColorFor(state))
        s.color = sc;
    s.size = shadow_size_;
    s.offset = shadow_offset_;
    s.radii = corner_radii_;
    s.roundcorner = roundcorner_;
    s.opacity = opacity_;
    skia_paint::DrawShadow(c, this->manager_, this->rc_item_, dirty, s);
  }

  void BeginShapeClip(gfx::Canvas& c) {
    if (clip_save_count_ >= 1)
      return;
    clip_save_count_ = skia_paint::BeginShapeClip(c, this->manager_, this->rc_item_,
                                                  this->rc_paint_, corner_radii_, roundcorner_,
                                                  hollow_rect_, hollow_radius_);
  }

  void EndShapeClip(gfx::Canvas& c) {
    if (clip_save_count_ >= 1) {
      c.RestoreToCount(clip_save_count_);
      clip_save_count_ = 0;
    }
  }

  void DrawBorderStep(gfx::Canvas& c) {
    if (!corner_radii_ && roundcorner_ == 0 && this->border_style_ != 0) {
      Base::PaintBorder(c);  // dashed square borders are the toolkit's
      return;
    }
    gfx::Color color = 0;
    if (this->IsFocused() && this->focus_border_color_)
      color = this->focus_border_color_;
    else if (gfx::Color sc = style_->BorderColorFor(State()))
      color = sc;
    else
      color = this->border_color_;
    if (!color)
      return;
    skia_paint::BorderSpec b;
    b.color = color;
    b.width = skia_paint::ScaleFloat(this->manager_, border_width_);
    b.radii = corner_radii_;
    b.roundcorner = roundcorner_;
    int style = this->border_style_;
    if (style >= 1 && style <= 4)
      b.dash_intervals = kDashTable[style];
    b.opacity = opacity_;
    skia_paint::DrawBorder(c, this->manager_, this->rc_item_, b);
  }

  inline static const std::vector<float> kDashTable[5] = {
      {1}, {5, 5}, {1, 4}, {4, 1, 1, 1}, {4, 1, 1, 1, 1, 1}};

  std::unique_ptr<Style> style_;
  int roundcorner_ = 0;
  std::optional<skia_paint::CornerRadii> corner_radii_;
  gfx::Color shadow_color_ = 0;
  int shadow_size_ = 0;
  gfx::Point shadow_offset_;
  float border_width_ = 0;
  int clip_save_count_ = 0;
  bool clip_children_ = false;
  gfx::Rect hollow_rect_;
  int hollow_radius_ = 0;
  std::array<float, 2> bk_blur_{0, 0};
  std::shared_ptr<gfx::Image> bk_copy_;
  float opacity_ = 1.f;
  std::vector<float> gradient_positions_;
  std::array<float, 2> image_blur_{0, 0};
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
