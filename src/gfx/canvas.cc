#include "gfx/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "gfx/blur.h"

namespace gfx {

namespace {

void SetColor(cairo_t* cr, Color c, double alpha) {
  cairo_set_source_rgba(cr, ColorR(c) / 255.0, ColorG(c) / 255.0, ColorB(c) / 255.0,
                        ColorA(c) / 255.0 * alpha);
}

cairo_filter_t FilterFor(FilterQuality q) {
  switch (q) {
    case FilterQuality::kNone:
      return CAIRO_FILTER_NEAREST;
    case FilterQuality::kLow:
      return CAIRO_FILTER_BILINEAR;
    case FilterQuality::kMedium:
      return CAIRO_FILTER_GOOD;
    case FilterQuality::kHigh:
      return CAIRO_FILTER_BEST;
  }
  return CAIRO_FILTER_BILINEAR;
}

void SetStrokeShape(cairo_t* cr, const Paint& paint) {
  cairo_set_line_width(cr, paint.stroke_width > 0 ? paint.stroke_width : 1.0);
  cairo_set_line_cap(cr, paint.stroke_cap == StrokeCap::kRound    ? CAIRO_LINE_CAP_ROUND
                         : paint.stroke_cap == StrokeCap::kSquare ? CAIRO_LINE_CAP_SQUARE
                                                                  : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, paint.stroke_join == StrokeJoin::kRound   ? CAIRO_LINE_JOIN_ROUND
                          : paint.stroke_join == StrokeJoin::kBevel ? CAIRO_LINE_JOIN_BEVEL
                                                                    : CAIRO_LINE_JOIN_MITER);
}

// Device-space bounds of the current path.
RectF DevicePathBounds(cairo_t* cr) {
  double x1, y1, x2, y2;
  cairo_path_extents(cr, &x1, &y1, &x2, &y2);
  double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
  RectF b{1e9f, 1e9f, -1e9f, -1e9f};
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    cairo_user_to_device(cr, &x, &y);
    b.left = std::min<float>(b.left, x);
    b.top = std::min<float>(b.top, y);
    b.right = std::max<float>(b.right, x);
    b.bottom = std::max<float>(b.bottom, y);
  }
  return b;
}

}  // namespace

Canvas::Canvas(Image* target) : target_(target), cr_(cairo_create(target->surface())) {}

Canvas::~Canvas() { cairo_destroy(cr_); }

int Canvas::Save() {
  cairo_save(cr_);
  saved_clip_ops_.push_back(clip_ops_);
  return save_count_++;
}

void Canvas::Restore() {
  if (save_count_ <= 1)
    return;
  cairo_restore(cr_);
  --save_count_;
  if (!saved_clip_ops_.empty()) {
    clip_ops_ = std::move(saved_clip_ops_.back());
    saved_clip_ops_.pop_back();
  }
}

CanvasClipState Canvas::GetClipState() const { return {clip_ops_, GetMatrix()}; }

void Canvas::ApplyClipState(const CanvasClipState& state) {
  cairo_reset_clip(cr_);
  clip_ops_.clear();
  for (const auto& op : state.ops) {
    SetMatrix(op.matrix);
    ClipPath(op.path, op.op, op.antialias);
  }
  SetMatrix(state.matrix);
}

void Canvas::RestoreToCount(int count) {
  while (save_count_ > std::max(count, 1))
    Restore();
}

void Canvas::Translate(float dx, float dy) { cairo_translate(cr_, dx, dy); }
void Canvas::Scale(float sx, float sy) { cairo_scale(cr_, sx, sy); }
void Canvas::Rotate(float degrees) { cairo_rotate(cr_, degrees * M_PI / 180.0); }

void Canvas::SetMatrix(const Matrix& m) {
  cairo_matrix_t cm{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  cairo_set_matrix(cr_, &cm);
}

Matrix Canvas::GetMatrix() const {
  cairo_matrix_t cm;
  cairo_get_matrix(cr_, &cm);
  return {cm.xx, cm.yx, cm.xy, cm.yy, cm.x0, cm.y0};
}

void Canvas::AppendPath(const Path& path) {
  const auto& pts = path.points();
  size_t i = 0;
  for (auto verb : path.verbs()) {
    switch (verb) {
      case Path::Verb::kMove:
        cairo_move_to(cr_, pts[i].x, pts[i].y);
        ++i;
        break;
      case Path::Verb::kLine:
        cairo_line_to(cr_, pts[i].x, pts[i].y);
        ++i;
        break;
      case Path::Verb::kCubic:
        cairo_curve_to(cr_, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x,
                       pts[i + 2].y);
        i += 3;
        break;
      case Path::Verb::kClose:
        cairo_close_path(cr_);
        break;
    }
  }
}

void Canvas::ClipRect(const RectF& rect, ClipOp op, bool antialias) {
  Path p;
  p.AddRect(rect);
  ClipPath(p, op, antialias);
}

void Canvas::ClipPath(const Path& path, ClipOp op, bool antialias) {
  clip_ops_.push_back({path, GetMatrix(), op, antialias});
  cairo_new_path(cr_);
  cairo_antialias_t old_aa = cairo_get_antialias(cr_);
  cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (op == ClipOp::kDifference) {
    // Everything of the current clip except the shape: the clip's bounds and the shape under
    // the even-odd rule.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
    RectF b = path.Bounds();
    x1 = std::min<double>(x1, b.left) - 1;
    y1 = std::min<double>(y1, b.top) - 1;
    x2 = std::max<double>(x2, b.right) + 1;
    y2 = std::max<double>(y2, b.bottom) + 1;
    cairo_rectangle(cr_, x1, y1, x2 - x1, y2 - y1);
    AppendPath(path);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  } else {
    AppendPath(path);
    cairo_clip(cr_);
  }
  cairo_set_antialias(cr_, old_aa);
}

Rect Canvas::GetDeviceClipBounds() const {
  double x1, y1, x2, y2;
  cairo_clip_extents(cr_, &x1, &y1, &x2, &y2);
  Path p;
  p.AddRect({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
             static_cast<float>(y2)});
  cairo_save(cr_);
  cairo_new_path(cr_);
  const_cast<Canvas*>(this)->AppendPath(p);
  RectF d = DevicePathBounds(cr_);
  cairo_new_path(cr_);
  cairo_restore(cr_);
  return d.RoundOut().Intersect({0, 0, target_->width(), target_->height()});
}

void Canvas::Clear(Color color) {
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  SetColor(cr_, color, 1.0);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void Canvas::SetSource(const Paint& paint, double extra_alpha) {
  double alpha = paint.alpha / 255.0 * extra_alpha;
  if (paint.shader && paint.shader->colors.size() >= 2) {
    const auto& g = *paint.shader;
    cairo_pattern_t* pat = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
    size_t n = g.colors.size();
    for (size_t i = 0; i < n; ++i) {
      double pos = g.positions.size() == n ? g.positions[i] : static_cast<double>(i) / (n - 1);
      Color c = g.colors[i];
      cairo_pattern_add_color_stop_rgba(pat, std::clamp(pos, 0.0, 1.0), ColorR(c) / 255.0,
                                        ColorG(c) / 255.0, ColorB(c) / 255.0,
                                        ColorA(c) / 255.0 * alpha);
    }
    cairo_pattern_set_extend(pat, g.tile == TileMode::kMirror   ? CAIRO_EXTEND_REFLECT
                                  : g.tile == TileMode::kRepeat ? CAIRO_EXTEND_REPEAT
                                                                : CAIRO_EXTEND_PAD);
    cairo_set_source(cr_, pat);
    cairo_pattern_destroy(pat);
  } else {
    SetColor(cr_, paint.color, alpha);
  }
}

void Canvas::FillOrStroke(const Paint& paint) {
  cairo_set_antialias(cr_, paint.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  SetSource(paint);
  if (paint.style != Paint::Style::kStroke) {
    if (paint.style == Paint::Style::kFillAndStroke && paint.stroke_width > 0)
      cairo_fill_preserve(cr_);
    else
      cairo_fill_preserve(cr_);
  }
  if (paint.style == Paint::Style::kStroke ||
      (paint.style == Paint::Style::kFillAndStroke && paint.stroke_width > 0)) {
    SetStrokeShape(cr_, paint);
    if (!paint.dash_intervals.empty()) {
      std::vector<double> d(paint.dash_intervals.begin(), paint.dash_intervals.end());
      cairo_set_dash(cr_, d.data(), static_cast<int>(d.size()), paint.dash_phase);
    }
    cairo_stroke_preserve(cr_);
    cairo_set_dash(cr_, nullptr, 0, 0);
  }
  cairo_new_path(cr_);
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
}

void Canvas::DrawBlurred(const Path& path, const Paint& paint) {
  float sigma = paint.blur_mask->sigma;
  cairo_new_path(cr_);
  AppendPath(path);
  RectF bounds = DevicePathBounds(cr_);
  cairo_new_path(cr_);
  float pad = std::ceil(3 * sigma) + 1;
  Rect clip = GetDeviceClipBounds();
  Rect region = RectF(bounds.left - pad, bounds.top - pad, bounds.right + pad, bounds.bottom + pad)
                    .RoundOut()
                    .Intersect(clip.Inset(-static_cast<int>(pad), -static_cast<int>(pad),
                                          -static_cast<int>(pad), -static_cast<int>(pad)));
  if (region.IsEmpty())
    return;
  cairo_surface_t* mask =
      cairo_image_surface_create(CAIRO_FORMAT_A8, region.width(), region.height());
  cairo_t* m = cairo_create(mask);
  cairo_translate(m, -region.left, -region.top);
  cairo_matrix_t cm;
  cairo_get_matrix(cr_, &cm);
  cairo_transform(m, &cm);
  cairo_set_antialias(m, paint.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  std::swap(cr_, m);
  AppendPath(path);
  std::swap(cr_, m);
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  if (paint.style == Paint::Style::kStroke) {
    SetStrokeShape(m, paint);
    cairo_stroke_preserve(m);
  } else {
    cairo_fill_preserve(m);
  }
  cairo_surface_flush(mask);
  BlurSurface(mask, sigma, sigma);
  if (paint.blur_mask->style == BlurStyle::kOuter) {
    cairo_set_operator(m, CAIRO_OPERATOR_CLEAR);
    cairo_fill(m);
  }
  cairo_destroy(m);
  cairo_surface_flush(mask);

  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  SetSource(paint);
  cairo_mask_surface(cr_, mask, region.left, region.top);
  cairo_restore(cr_);
  cairo_surface_destroy(mask);
}

void Canvas::DrawPath(const Path& path, const Paint& paint) {
  if (path.IsEmpty())
    return;
  if (paint.blur_mask && paint.blur_mask->sigma > 0) {
    DrawBlurred(path, paint);
    return;
  }
  cairo_new_path(cr_);
  AppendPath(path);
  FillOrStroke(paint);
}

void Canvas::DrawRect(const RectF& rect, const Paint& paint) {
  Path p;
  p.AddRect(rect);
  DrawPath(p, paint);
}

void Canvas::DrawRoundRect(const RectF& rect, float radius, const Paint& paint) {
  Path p;
  p.AddRoundRect(rect, radius);
  DrawPath(p, paint);
}

void Canvas::DrawCircle(float cx, float cy, float radius, const Paint& paint) {
  Path p;
  p.AddCircle(cx, cy, radius);
  DrawPath(p, paint);
}

void Canvas::DrawLine(PointF a, PointF b, const Paint& paint) {
  Path p;
  p.MoveTo(a.x, a.y);
  p.LineTo(b.x, b.y);
  Paint stroke = paint;
  stroke.style = Paint::Style::kStroke;
  DrawPath(p, stroke);
}

void Canvas::DrawImageRect(const Image& image, const RectF& src_in, const RectF& dst,
                           const Paint& paint) {
  RectF src = src_in.Intersect(RectF(0, 0, image.width(), image.height()));
  if (src.IsEmpty() || dst.IsEmpty())
    return;
  double alpha = paint.alpha / 255.0;
  auto draw = [&](cairo_t* cr, const RectF& d) {
    cairo_save(cr);
    cairo_rectangle(cr, d.left, d.top, d.width(), d.height());
    cairo_clip(cr);
    cairo_translate(cr, d.left, d.top);
    cairo_scale(cr, d.width() / src.width(), d.height() / src.height());
    cairo_set_source_surface(cr, image.surface(), -src.left, -src.top);
    cairo_pattern_t* pat = cairo_get_source(cr);
    cairo_pattern_set_filter(pat, FilterFor(paint.filter_quality));
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, cr == cr_ ? alpha : 1.0);
    cairo_restore(cr);
  };
  if (paint.image_blur && (paint.image_blur->sigma_x > 0 || paint.image_blur->sigma_y > 0)) {
    float px = std::ceil(3 * paint.image_blur->sigma_x),
          py = std::ceil(3 * paint.image_blur->sigma_y);
    int w = static_cast<int>(std::ceil(dst.width() + 2 * px));
    int h = static_cast<int>(std::ceil(dst.height() + 2 * py));
    auto tmp = Image::Create(w, h);
    if (!tmp)
      return;
    cairo_t* t = cairo_create(tmp->surface());
    draw(t, RectF(px, py, px + dst.width(), py + dst.height()));
    cairo_destroy(t);
    BlurSurface(tmp->surface(), paint.image_blur->sigma_x, paint.image_blur->sigma_y);
    cairo_save(cr_);
    cairo_set_source_surface(cr_, tmp->surface(), dst.left - px, dst.top - py);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_restore(cr_);
    return;
  }
  draw(cr_, dst);
}

void Canvas::DrawImageNine(const Image& image, const Rect& center, const RectF& dst,
                           const Paint& paint) {
  int w = image.width(), h = image.height();
  Rect c = center;
  if (c.left < 0 || c.top < 0 || c.right > w || c.bottom > h || c.right < c.left ||
      c.bottom < c.top) {
    DrawImageRect(image, RectF(0, 0, w, h), dst, paint);
    return;
  }
  float l = c.left, t = c.top, r = w - c.right, b = h - c.bottom;
  // Corners that do not fit the destination shrink with it.
  float sx = std::min(1.f, dst.width() / std::max(1.f, l + r));
  float sy = std::min(1.f, dst.height() / std::max(1.f, t + b));
  float dl = l * sx, dr = r * sx, dt = t * sy, db = b * sy;
  float xs_src[4] = {0, l, static_cast<float>(c.right), static_cast<float>(w)};
  float ys_src[4] = {0, t, static_cast<float>(c.bottom), static_cast<float>(h)};
  float xs_dst[4] = {dst.left, dst.left + dl, dst.right - dr, dst.right};
  float ys_dst[4] = {dst.top, dst.top + dt, dst.bottom - db, dst.bottom};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      RectF s(xs_src[i], ys_src[j], xs_src[i + 1], ys_src[j + 1]);
      RectF d(xs_dst[i], ys_dst[j], xs_dst[i + 1], ys_dst[j + 1]);
      if (!s.IsEmpty() && !d.IsEmpty())
        DrawImageRect(image, s, d, paint);
    }
}

void Canvas::DrawTextLayout(const TextLayout& layout, float x, float y, const Paint& paint) {
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_move_to(cr_, x, y);
  SetSource(paint);
  pango_cairo_show_layout(cr_, layout.layout());
  cairo_restore(cr_);
}

void Canvas::DrawText(std::string_view text, const RectF& box, const Font& font, const Paint& paint,
                      unsigned format) {
  using namespace text_format;
  if (text.empty() || box.IsEmpty())
    return;
  bool single = format & kSingleLine;
  bool wrap = !single && (format & kWordBreak);
  bool ellipsis = format & kEndEllipsis;
  bool limited = wrap || ellipsis;
  unsigned halign = format & (kCenter | kRight);
  TextLayout layout(text, font, limited ? box.width() : -1, wrap, ellipsis, halign);
  float x = box.left;
  if (!limited) {
    if (halign & kCenter)
      x = box.left + (box.width() - layout.width()) / 2;
    else if (halign & kRight)
      x = box.right - layout.width();
  }
  float y = box.top;
  if (format & kVCenter)
    y = box.top + (box.height() - layout.height()) / 2;
  else if (format & kBottom)
    y = box.bottom - layout.height();
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, box.left, box.top, box.width(), box.height());
  cairo_clip(cr_);
  DrawTextLayout(layout, x, y, paint);
  cairo_restore(cr_);
}

}  // namespace gfx
