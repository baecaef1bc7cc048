#include "custom_control/roundbutton.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "ui/render.h"

using namespace gfx::text_format;

namespace {

// The face the gradient text is drawn with ("微软雅黑" on the original platform; fontconfig
// maps this family to Noto Sans CJK here, or to its default sans face).
constexpr const char* kGradientTextFamily = "Microsoft YaHei";

struct Line {
  std::string text;
  size_t offset = 0;  // byte offset of the line in the display text
};

// The text without its "&" prefixes, and the byte offsets of the characters to underline.
std::string StripPrefixes(std::string_view text, std::vector<size_t>* underline) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
        continue;
      }
      if (i + 1 < text.size())
        underline->push_back(out.size());
      continue;
    }
    out += text[i];
  }
  return out;
}

// Splits at CR, LF and CR LF, then wherever the next character would not fit `width`.
std::vector<Line> BreakLines(const std::string& text, const gfx::Font& font, float width,
                             bool single) {
  std::vector<Line> lines;
  std::vector<Line> paragraphs;
  if (single) {
    std::string joined;
    for (char c : text)
      if (c != '\r' && c != '\n')
        joined += c;
    return {{joined, 0}};
  }
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      paragraphs.push_back({text.substr(start, i - start), start});
      if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      start = i + 1;
    }
  }
  for (const auto& p : paragraphs) {
    if (p.text.empty()) {
      lines.push_back(p);
      continue;
    }
    gfx::TextLayout layout(p.text, font);
    size_t begin = 0;
    while (begin < p.text.size()) {
      size_t end = layout.NextIndex(begin);  // at least one character a line
      while (end < p.text.size()) {
        size_t next = layout.NextIndex(end);
        if (layout.XForIndex(next) - layout.XForIndex(begin) > width)
          break;
        end = next;
      }
      lines.push_back({p.text.substr(begin, end - begin), p.offset + begin});
      begin = end;
    }
  }
  return lines;
}

}  // namespace

gfx::Rect PaintSkiaText(ui::CPaintManagerUI* manager, const SkiaTextRequest& request) {
  const unsigned format = request.format;
  const bool measuring = format & kCalcRect;
  gfx::Canvas* canvas = measuring ? nullptr : CanvasCache::GetInstance()->Get(manager);
  gfx::Font font = manager ? manager->GetFont(request.font_id) : gfx::Font{};
  if (auto face = CanvasCache::GetInstance()->GetTypeface(manager, request.font_id)) {
    font.family = face->family;
    font.bold = face->bold;
    font.italic = face->italic;
  }
  std::vector<size_t> underline;
  std::string text = (format & kNoPrefix) ? request.text : StripPrefixes(request.text, &underline);
  const gfx::Rect& rc = request.rect;
  float width = static_cast<float>(rc.width());
  if (measuring && width < 1)
    width = 10000;
  const bool single = format & kSingleLine;
  std::vector<Line> lines = BreakLines(text, font, width, single);
  gfx::FontMetrics metrics = gfx::GetFontMetrics(font);
  const float line_height = std::ceil(metrics.height);

  // The lines drawn: each one line height below the last, until the next would start at or
  // below the bottom.
  size_t count = 0;
  float bottom = measuring && rc.height() < 1 ? 1e9f : static_cast<float>(rc.bottom);
  while (count < lines.size()) {
    ++count;
    if (rc.top + count * line_height >= bottom)
      break;
  }
  lines.resize(count);
  float top = static_cast<float>(rc.top);
  if (single && (format & kVCenter))
    top = rc.top + (rc.height() - line_height) / 2;
  else if (single && (format & kBottom))
    top = rc.bottom - line_height;

  gfx::Paint paint;
  paint.antialias = true;
  paint.style = gfx::Paint::Style::kFillAndStroke;
  paint.color = request.color;
  paint.shader = request.shader;
  int saved = 0;
  if (canvas) {
    saved = canvas->Save();
    canvas->ClipRect(gfx::RectF(rc));
  }
  gfx::RectF covered(1e9f, top, -1e9f, top + line_height * lines.size());
  for (size_t n = 0; n < lines.size(); ++n) {
    Line& line = lines[n];
    auto layout = std::make_unique<gfx::TextLayout>(line.text, font);
    if ((format & kTextEllipsisFlags) && n + 1 == lines.size() && layout->width() > width) {
      float dots = gfx::TextLayout("...", font).width();
      size_t cut = 0;
      for (size_t i = layout->NextIndex(0); i <= line.text.size(); i = layout->NextIndex(i)) {
        if (layout->XForIndex(i) + dots > width)
          break;
        cut = i;
        if (i == line.text.size())
          break;
      }
      line.text = line.text.substr(0, cut) + "...";
      layout = std::make_unique<gfx::TextLayout>(line.text, font);
    }
    float w = layout->width();
    float x = static_cast<float>(rc.left);
    if (format & kCenter)
      x = rc.left + (width - w) / 2;
    else if (format & kRight)
      x = rc.right - w;
    float y = top + n * line_height;
    covered.left = std::min(covered.left, x);
    covered.right = std::max(covered.right, x + w);
    if (!canvas)
      continue;
    canvas->DrawTextLayout(*layout, x, y, paint);
    float baseline = y + layout->baseline();
    for (size_t u : underline) {
      if (u < line.offset || u >= line.offset + line.text.size())
        continue;
      size_t i = u - line.offset;
      gfx::Paint stroke = paint;
      stroke.style = gfx::Paint::Style::kStroke;
      stroke.stroke_width = 1;
      float x0 = x + layout->XForIndex(i), x1 = x + layout->XForIndex(layout->NextIndex(i));
      canvas->DrawLine({x0, baseline + 1.5f}, {x1, baseline + 1.5f}, stroke);
    }
  }
  if (canvas)
    canvas->RestoreToCount(saved);
  if (lines.empty() || covered.left > covered.right)
    return {rc.left, rc.top, rc.left, rc.top};
  return covered.RoundOut();
}

// ---- CRoundButtonUI

gfx::Canvas* CRoundButtonUI::WindowCanvas() const {
  return CanvasCache::GetInstance()->Get(manager_);
}

gfx::Rect CRoundButtonUI::GetPaintBounds() const {
  return skia_paint::ShadowBounds(manager_, rc_item_, shadow_size_, shadow_offset_);
}

void CRoundButtonUI::SetText(std::string_view text) {
  if (text_ != text)
    size_stale_ = true;
  CButtonUI::SetText(text);
}

void CRoundButtonUI::SetAttribute(std::string_view name, std::string_view value) {
  using ui::EqualsNoCase;
  auto color = [&] { return ui::ParseColor(value); };
  if (name == "roundrect") {
    auto v = ui::ParseLongs(value, 4);
    corner_radii_ = skia_paint::CornerRadii{static_cast<int>(v[0]), static_cast<int>(v[1]),
                                            static_cast<int>(v[2]), static_cast<int>(v[3])};
    Invalidate();
    return;
  }
  if (EqualsNoCase(name, "opacity")) {
    opacity_ = static_cast<float>(ui::ParseDouble(value));
    Invalidate();
    return;
  }
  if (name == "roundcorner")
    roundcorner_ = static_cast<int>(ui::ParseLong(value));
  else if (name == "shadowbkcolor")
    shadow_color_ = color();
  else if (name == "shadowhotbkcolor")
    shadow_hot_color_ = color();
  else if (name == "shadowpushedbkcolor")
    shadow_pushed_color_ = color();
  else if (name == "shadowdisabledbkcolor")
    shadow_disabled_color_ = color();
  else if (name == "shadowblursize")
    shadow_size_ = static_cast<int>(ui::ParseLong(value));
  else if (name == "hotbordercolor")
    hot_border_color_ = color();
  else if (name == "pushedbordercolor")
    pushed_border_color_ = color();
  else if (name == "disabledbordercolor")
    disabled_border_color_ = color();
  else if (name == "hotbkcolor2")
    hot_bk_color2_ = color();
  else if (name == "pushedbkcolor2")
    pushed_bk_color2_ = color();
  else if (name == "disabledbkcolor2")
    disabled_bk_color2_ = color();
  else if (name == "hotbkcolor3")
    hot_bk_color3_ = color();
  else if (name == "pushedbkcolor3")
    pushed_bk_color3_ = color();
  else if (name == "disabledbkcolor3")
    disabled_bk_color3_ = color();
  else if (name == "shadowoffset") {
    auto v = ui::ParseLongs(value, 2);
    shadow_offset_ = {static_cast<int>(v[0]), static_cast<int>(v[1])};
  } else if (name == "bordersize")
    border_width_ = static_cast<float>(ui::ParseDouble(value));
  else if (name == "autocalcheight")
    auto_calc_height_ = ui::ParseBool(value);
  else if (EqualsNoCase(name, "disabledforeimage"))
    disabled_fore_image_ = std::string(value);
  else if (EqualsNoCase(name, "bkblur")) {
    auto v = ui::ParseDoubles(value, 2);
    bk_blur_ = {static_cast<float>(v[0]), static_cast<float>(v[1])};
  } else if (EqualsNoCase(name, "skiatext"))
    skia_text_ = value == "true";
  else if (EqualsNoCase(name, "dont_reverse_image_when_rtl"))
    keep_canvas_mirror_ = EqualsNoCase(value, "true");
  else if (EqualsNoCase(name, "gradientpos"))
    gradient_positions_ = skia_paint::ParseFloatList(value);
  else if (EqualsNoCase(name, "dashinterval"))
    dash_intervals_ = skia_paint::ParseFloatList(value);
  else if (EqualsNoCase(name, "dashphase"))
    dash_phase_ = static_cast<float>(ui::ParseDouble(value));
  else if (EqualsNoCase(name, "imgblur")) {
    auto v = ui::ParseDoubles(value, 2);
    image_blur_ = {static_cast<float>(v[0]), static_cast<float>(v[1])};
  } else if (EqualsNoCase(name, "textcolor2"))
    text_color2_ = color();
  else if (EqualsNoCase(name, "textcolor3"))
    text_color3_ = color();
  else if (EqualsNoCase(name, "textfont"))
    text_font_size_ = static_cast<int>(ui::ParseLong(value));
  size_stale_ = true;
  CButtonUI::SetAttribute(name, value);
}

std::vector<gfx::Color> CRoundButtonUI::BackgroundColors() const {
  gfx::Color first = bk_color_, second = bk_color2_, third = bk_color3_;
  if (!IsEnabled()) {
    first = disabled_bk_color_ ? disabled_bk_color_ : bk_color_;
    second = disabled_bk_color2_;
    third = disabled_bk_color3_;
  } else if (button_state_ & ui::UISTATE_PUSHED) {
    first = pushed_bk_color_ ? pushed_bk_color_ : bk_color_;
    second = pushed_bk_color2_;
    third = pushed_bk_color3_;
  } else if (button_state_ & ui::UISTATE_HOT) {
    first = hot_bk_color_ ? hot_bk_color_ : bk_color_;
    second = hot_bk_color2_;
    third = hot_bk_color3_;
  }
  std::vector<gfx::Color> colors{first};
  if (second)
    colors.push_back(second);
  if (third)
    colors.push_back(third);
  return colors;
}

void CRoundButtonUI::PaintBkColor(gfx::Canvas& canvas) {
  gfx::Canvas* c = WindowCanvas();
  if (!c) {
    CButtonUI::PaintBkColor(canvas);
    return;
  }
  if (shadow_size_ > 0) {
    skia_paint::ShadowSpec s;
    s.color = shadow_color_;
    gfx::Color state_color = !IsEnabled()                         ? shadow_disabled_color_
                             : (button_state_ & ui::UISTATE_PUSHED) ? shadow_pushed_color_
                             : (button_state_ & ui::UISTATE_HOT)    ? shadow_hot_color_
                                                                    : 0;
    if (state_color)
      s.color = state_color;
    s.size = shadow_size_;
    s.offset = shadow_offset_;
    s.radii = corner_radii_;
    s.roundcorner = roundcorner_;
    s.opacity = opacity_;
    skia_paint::DrawShadow(*c, manager_, rc_item_, rc_paint_, s);
  }
  if (clip_save_count_ < 1)
    clip_save_count_ = skia_paint::BeginShapeClip(*c, manager_, rc_item_, rc_paint_, corner_radii_,
                                                  roundcorner_, {}, 0);
  if (bk_blur_[0] != 0 || bk_blur_[1] != 0)
    skia_paint::PaintFrostedBackground(*c, manager_, rc_item_, rc_paint_, bk_blur_, &bk_copy_);
  std::vector<gfx::Color> colors = BackgroundColors();
  gfx::Rect area = rc_paint_;
  if (shadow_size_ > 0) {
    area = area.Intersect(rc_item_);
    if (area.IsEmpty())
      return;
  }
  if (colors.size() == 1) {
    if (colors[0])
      skia_paint::FillSolid(*c, area, colors[0], opacity_);
  } else {
    PaintSkiaGradient(c, colors, gfx::RectF(rc_item_), gradient_, opacity_, gradient_positions_);
  }
}

ImagePaintOptions CRoundButtonUI::ImageOptions() const {
  ImagePaintOptions o;
  o.shadow_size = shadow_size_;
  o.opacity = opacity_;
  o.keep_canvas_mirror = keep_canvas_mirror_;
  if (image_blur_[0] != 0 || image_blur_[1] != 0)
    o.image_filter = gfx::ImageBlur{skia_paint::ScaleFloat(manager_, image_blur_[0]),
                                    skia_paint::ScaleFloat(manager_, image_blur_[1])};
  return o;
}

bool CRoundButtonUI::PaintImage(const std::string& descriptor) {
  return !descriptor.empty() &&
         PaintSkiaImage(manager_, rc_item_, rc_paint_, descriptor, ImageOptions());
}

void CRoundButtonUI::PaintBkImage(gfx::Canvas& canvas) {
  if (!bk_image_.empty() && !PaintImage(bk_image_))
    CButtonUI::PaintBkImage(canvas);
}

void CRoundButtonUI::PaintStatusImage(gfx::Canvas&) {
  RefreshStateFlags();
  const std::string* image = nullptr;
  if ((button_state_ & ui::UISTATE_DISABLED) && !disabled_image_.empty())
    image = &disabled_image_;
  else if ((button_state_ & ui::UISTATE_PUSHED) && !pushed_image_.empty())
    image = &pushed_image_;
  else if ((button_state_ & ui::UISTATE_HOT) && !hot_image_.empty())
    image = &hot_image_;
  else if ((button_state_ & ui::UISTATE_FOCUSED) && !focused_image_.empty())
    image = &focused_image_;
  if (image && PaintImage(*image))
    return;
  PaintImage(normal_image_);
}

void CRoundButtonUI::PaintForeColor(gfx::Canvas& canvas) {
  gfx::Canvas* c = WindowCanvas();
  if (!c) {
    CButtonUI::PaintForeColor(canvas);
    return;
  }
  if (!fore_color_)
    return;
  gfx::Rect area = rc_paint_;
  if (shadow_size_ > 0)
    area = area.Intersect(rc_item_);
  skia_paint::FillSolid(*c, area, fore_color_, opacity_);
}

void CRoundButtonUI::PaintForeImage(gfx::Canvas&) {
  const std::string* image = nullptr;
  if (!IsEnabled())
    image = &disabled_fore_image_;
  else if (button_state_ & ui::UISTATE_PUSHED)
    image = &pushed_fore_image_;
  else if (button_state_ & ui::UISTATE_HOT)
    image = &hot_fore_image_;
  if (image && !image->empty() && PaintImage(*image))
    return;
  PaintImage(fore_image_);
}

void CRoundButtonUI::PaintText(gfx::Canvas& canvas) {
  if (text_color2_ && gradient_.empty()) {
    if (!WindowCanvas()) {
      CButtonUI::PaintText(canvas);
      return;
    }
    PaintGradientText(*WindowCanvas());
    return;
  }
  if (skia_text_) {
    PaintSkiaTextMode();
    return;
  }
  CButtonUI::PaintText(canvas);
}

void CRoundButtonUI::PaintGradientText(gfx::Canvas& c) {
  std::string text = GetDisplayText();
  if (text.empty())
    return;
  gfx::Color base = text_color_ ? text_color_ : (manager_ ? manager_->GetDefaultFontColor() : 0xFF000000);
  gfx::LinearGradient g;
  g.start = {static_cast<float>(rc_item_.left), 0};
  g.end = {static_cast<float>(rc_item_.right), 0};
  g.tile = gfx::TileMode::kMirror;
  if (text_color3_) {
    g.colors = {base, base | 0xF0000000u, text_color2_, text_color3_};
    g.positions = {0.f, 0.35f, 0.45f, 1.f};
  } else {
    g.colors = {base, text_color2_};
    g.positions = {0.f, 1.f};
  }
  gfx::Font font;
  font.family = kGradientTextFamily;
  font.size = skia_paint::ScaleInt(manager_, text_font_size_);
  gfx::Rect pad = GetTextPadding();
  gfx::Rect rc = rc_item_.Inset(pad.left, pad.top, pad.right, pad.bottom);
  gfx::TextLayout layout(text, font);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout.layout(), &ink, &logical);
  float ascent = layout.baseline();
  float bounds_top = ink.y - ascent, bounds_bottom = ink.y + ink.height - ascent;
  float baseline = rc.top + (rc.height() - bounds_top - bounds_bottom) / 2;
  gfx::Paint paint;
  paint.antialias = true;
  paint.shader = std::move(g);
  int saved = c.Save();
  c.ClipRect(gfx::RectF(rc));
  c.DrawTextLayout(layout, static_cast<float>(rc.left), baseline - ascent, paint);
  c.RestoreToCount(saved);
}

void CRoundButtonUI::PaintSkiaTextMode() {
  SkiaTextRequest request;
  request.text = GetDisplayText();
  if (request.text.empty())
    return;
  if (text_color2_) {
    gfx::LinearGradient g;
    gfx::RectF rc(rc_item_);
    // "deg" angles and "hor" as the gradient painter; everything else vertical.
    std::string_view d = gradient_;
    if (d.find("deg") != std::string_view::npos || ui::EqualsNoCase(d, "hor"))
      GradientPoints(d, rc, &g.start, &g.end);
    else
      GradientPoints("", rc, &g.start, &g.end);
    g.colors = {CurrentTextColor(), text_color2_};
    if (text_color3_)
      g.colors.push_back(text_color3_);
    if (gradient_positions_.size() == g.colors.size())
      g.positions = gradient_positions_;
    request.shader = std::move(g);
  }
  RefreshStateFlags();
  request.color = skia_paint::ApplyOpacity(CurrentTextColor(), opacity_);
  request.font_id = CurrentFont();
  gfx::Rect pad = GetTextPadding();
  request.rect = rc_item_.Inset(pad.left, pad.top, pad.right, pad.bottom);
  request.format = text_style_;
  PaintSkiaText(manager_, request);
}

ui::Size CRoundButtonUI::EstimateSize(ui::Size available) {
  if (!skia_text_)
    return CButtonUI::EstimateSize(available);
  ui::Size fixed{GetFixedWidth(), GetFixedHeight()};
  if (fixed.cx > 0 && fixed.cy > 0)
    return fixed;
  if (!size_stale_ && available == cached_available_)
    return cached_size_;
  gfx::Rect pad = GetTextPadding();
  std::string text = GetDisplayText();
  if (text_style_ & kSingleLine) {
    if (fixed.cy == 0) {
      gfx::FontMetrics m =
          gfx::GetFontMetrics(manager_ ? manager_->GetFont(CurrentFont()) : gfx::Font{});
      fixed.cy = pad.top + pad.bottom + static_cast<int>(std::ceil(m.height)) + 8;
    }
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
    r.rect = {0, 0, fixed.cx - pad.left - pad.right, 9999};
    r.font_id = CurrentFont();
    r.format = text_style_ | kCalcRect;
    if (fixed.cy == 0)
      fixed.cy = PaintSkiaText(manager_, r).height() + pad.top + pad.bottom;
  }
  cached_available_ = available;
  cached_size_ = fixed;
  size_stale_ = false;
  return fixed;
}

void CRoundButtonUI::PaintBorder(gfx::Canvas& canvas) {
  gfx::Canvas* c = WindowCanvas();
  if (!c) {
    CButtonUI::PaintBorder(canvas);
    return;
  }
  float w = skia_paint::ScaleFloat(manager_, border_width_);
  if (w > 0 && roundcorner_ > 0) {
    gfx::Color color = 0;
    if (IsFocused() && focus_border_color_)
      color = focus_border_color_;
    else if (!IsEnabled() && disabled_border_color_)
      color = disabled_border_color_;
    else if ((button_state_ & ui::UISTATE_PUSHED) && pushed_border_color_)
      color = pushed_border_color_;
    else if ((button_state_ & ui::UISTATE_HOT) && hot_border_color_)
      color = hot_border_color_;
    else
      color = border_color_;
    skia_paint::BorderSpec b;
    b.color = color;
    b.width = w;
    b.radii = corner_radii_;
    b.roundcorner = roundcorner_;
    for (float d : dash_intervals_)
      b.dash_intervals.push_back(skia_paint::ScaleFloat(manager_, d));
    b.dash_phase = skia_paint::ScaleFloat(manager_, dash_phase_);
    b.opacity = opacity_;
    skia_paint::DrawBorder(*c, manager_, rc_item_, b);
  } else {
    CButtonUI::PaintBorder(*c);
  }
  if (clip_save_count_ >= 1) {
    c->RestoreToCount(clip_save_count_);
    clip_save_count_ = 0;
  }
}
