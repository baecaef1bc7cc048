/*
 * Implements the platform part of Canvas with Cairo. One cairo_t on the target image's surface
 * takes the transforms, clips and saves directly. A Paint becomes a source, line settings and a
 * fill or stroke. Cairo draws at once, so nothing is held back, and the current path is cleared
 * after each use. A blurred path is drawn into an A8 mask that BlurPixels softens before the
 * source is painted through it; a blurred image is first drawn into a temporary image.
 */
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
  // A width of 0 or less strokes one unit wide.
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
  // cairo_path_extents gives bounds in user space. Mapping all four corners and taking min and max
  // gives device bounds that still cover the path under rotation. The ±1e9 starting values give
  // way to the first corner.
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

// Points are consumed per verb: one for a move or line, three for a cubic and none for a close.
void AppendPath(cairo_t* cr, const Path& path) {
  const auto& pts = path.points();
  size_t i = 0;
  for (auto verb : path.verbs()) {
    switch (verb) {
      case Path::Verb::kMove:
        cairo_move_to(cr, pts[i].x, pts[i].y);
        ++i;
        break;
      case Path::Verb::kLine:
        cairo_line_to(cr, pts[i].x, pts[i].y);
        ++i;
        break;
      case Path::Verb::kCubic:
        cairo_curve_to(cr, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x,
                       pts[i + 2].y);
        i += 3;
        break;
      case Path::Verb::kClose:
        cairo_close_path(cr);
        break;
    }
  }
}

void SetSource(cairo_t* cr, const Paint& paint, double extra_alpha = 1.0) {
  double alpha = paint.alpha / 255.0 * extra_alpha;
  // With fewer than two colours the paint falls back to its plain colour.
  if (paint.shader && paint.shader->colors.size() >= 2) {
    const auto& g = *paint.shader;
    cairo_pattern_t* pat = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
    size_t n = g.colors.size();
    for (size_t i = 0; i < n; ++i) {
      // Positions are used only when there is one per colour. Otherwise the stops are evenly
      // spaced, for example three colours at 0, 0.5 and 1.
      double pos = g.positions.size() == n ? g.positions[i] : static_cast<double>(i) / (n - 1);
      Color c = g.colors[i];
      cairo_pattern_add_color_stop_rgba(pat, std::clamp(pos, 0.0, 1.0), ColorR(c) / 255.0,
                                        ColorG(c) / 255.0, ColorB(c) / 255.0,
                                        ColorA(c) / 255.0 * alpha);
    }
    cairo_pattern_set_extend(pat, g.tile == TileMode::kMirror   ? CAIRO_EXTEND_REFLECT
                                  : g.tile == TileMode::kRepeat ? CAIRO_EXTEND_REPEAT
                                                                : CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pat);
    // The context keeps its own reference to the pattern, so this releases only ours.
    cairo_pattern_destroy(pat);
  } else {
    SetColor(cr, paint.color, alpha);
  }
}

void FillOrStroke(cairo_t* cr, const Paint& paint) {
  cairo_set_antialias(cr, paint.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  SetSource(cr, paint);
  if (paint.style != Paint::Style::kStroke)
    cairo_fill_preserve(cr);
  if (paint.style == Paint::Style::kStroke ||
      (paint.style == Paint::Style::kFillAndStroke && paint.stroke_width > 0)) {
    SetStrokeShape(cr, paint);
    if (!paint.dash_intervals.empty()) {
      std::vector<double> d(paint.dash_intervals.begin(), paint.dash_intervals.end());
      cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), paint.dash_phase);
    }
    cairo_stroke_preserve(cr);
    // The dash is cleared so later strokes are solid.
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  cairo_new_path(cr);
  // The path and antialias setting are reset so they do not carry into the next draw.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

// Blurs an image surface (A8 or ARGB32) in place.
void BlurSurface(cairo_surface_t* surface, float sigma_x, float sigma_y) {
  // Cairo requires a flush before its pixels are written directly and a mark-dirty afterwards.
  cairo_surface_flush(surface);
  BlurPixels(cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
             cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface),
             cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8 ? 1 : 4, sigma_x, sigma_y);
  cairo_surface_mark_dirty(surface);
}

}  // namespace

struct Canvas::Impl {
  cairo_t* cr;
};

bool Canvas::DrawsFasterInParallel() { return true; }

Canvas::Canvas(Image* target)
    : target_(target),
      impl_(new Impl{cairo_create(static_cast<cairo_surface_t*>(target->platform_surface()))}) {}

Canvas::~Canvas() { cairo_destroy(impl_->cr); }

// Cairo draws at once: nothing is ever held back.
void Canvas::FinishPendingDraws() {}
void Canvas::ForgetTarget() {}

void Canvas::PlatformSave() { cairo_save(impl_->cr); }
void Canvas::PlatformRestore() { cairo_restore(impl_->cr); }
void Canvas::PlatformResetClip() { cairo_reset_clip(impl_->cr); }

void Canvas::Translate(float dx, float dy) { cairo_translate(impl_->cr, dx, dy); }
void Canvas::Scale(float sx, float sy) { cairo_scale(impl_->cr, sx, sy); }
// Cairo takes angles in radians.
void Canvas::Rotate(float degrees) { cairo_rotate(impl_->cr, degrees * M_PI / 180.0); }

void Canvas::SetMatrix(const Matrix& m) {
  cairo_matrix_t cm{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  cairo_set_matrix(impl_->cr, &cm);
}

Matrix Canvas::GetMatrix() const {
  cairo_matrix_t cm;
  cairo_get_matrix(impl_->cr, &cm);
  return {cm.xx, cm.yx, cm.xy, cm.yy, cm.x0, cm.y0};
}

void Canvas::PlatformClip(const Path& path, ClipOp op, bool antialias) {
  cairo_t* cr = impl_->cr;
  // Any leftover path is dropped so it does not join the clip shape.
  cairo_new_path(cr);
  cairo_antialias_t old_aa = cairo_get_antialias(cr);
  cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (op == ClipOp::kDifference) {
    // Everything of the current clip except the shape: the clip's bounds and the shape under
    // the even-odd rule.
    double x1, y1, x2, y2;
    // Example: clip extents (0,0)-(100,100) and a shape at (90,90)-(110,110) give the rectangle
    // (-1,-1)-(111,111). Under even-odd, points inside the shape are crossed twice and fall out of
    // the clip. Both sets of bounds are in user space.
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    RectF b = path.Bounds();
    x1 = std::min<double>(x1, b.left) - 1;
    y1 = std::min<double>(y1, b.top) - 1;
    x2 = std::max<double>(x2, b.right) + 1;
    y2 = std::max<double>(y2, b.bottom) + 1;
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    AppendPath(cr, path);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    // FillOrStroke sets no fill rule, so winding is restored for later fills.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  } else {
    AppendPath(cr, path);
    cairo_clip(cr);
  }
  cairo_set_antialias(cr, old_aa);
}

Rect Canvas::GetDeviceClipBounds() const {
  cairo_t* cr = impl_->cr;
  double x1, y1, x2, y2;
  // The clip extents are in user space. They are turned back into a path so DevicePathBounds can
  // map them to device space; the result is then rounded out to whole pixels and limited to the
  // image.
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  Path p;
  p.AddRect({static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
             static_cast<float>(y2)});
  cairo_save(cr);
  cairo_new_path(cr);
  AppendPath(cr, p);
  RectF d = DevicePathBounds(cr);
  cairo_new_path(cr);
  cairo_restore(cr);
  return d.RoundOut().Intersect({0, 0, target_->width(), target_->height()});
}

void Canvas::Clear(Color color) {
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  // SOURCE replaces pixels, alpha included, instead of blending, and cairo_paint still keeps to
  // the clip.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  SetColor(cr, color, 1.0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Canvas::DrawPath(const Path& path, const Paint& paint) {
  if (path.IsEmpty())
    return;
  cairo_t* cr = impl_->cr;
  if (!paint.blur_mask || paint.blur_mask->sigma <= 0) {
    cairo_new_path(cr);
    AppendPath(cr, path);
    FillOrStroke(cr, paint);
    return;
  }
  float sigma = paint.blur_mask->sigma;
  cairo_new_path(cr);
  AppendPath(cr, path);
  RectF bounds = DevicePathBounds(cr);
  cairo_new_path(cr);
  // Example σ=2: pad is 7, so the mask reaches 7 pixels past the path's device bounds, where the
  // blur has faded. The clip is also grown by 7, so blur from a shape just outside the clip still
  // lands inside it.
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
  // Points go through the canvas matrix and are then shifted by the region's corner. The path
  // therefore lands in the mask where it would fall on the canvas, offset by the region.
  cairo_translate(m, -region.left, -region.top);
  cairo_matrix_t cm;
  cairo_get_matrix(cr, &cm);
  cairo_transform(m, &cm);
  cairo_set_antialias(m, paint.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  AppendPath(m, path);
  // Only the mask's alpha counts, so the colour does not matter.
  cairo_set_source_rgba(m, 0, 0, 0, 1);
  // kFillAndStroke goes into the mask as a fill alone.
  if (paint.style == Paint::Style::kStroke) {
    SetStrokeShape(m, paint);
    cairo_stroke_preserve(m);
  } else {
    cairo_fill_preserve(m);
  }
  cairo_surface_flush(mask);
  BlurSurface(mask, sigma, sigma);
  // For kOuter, clearing the interior of the still-preserved path leaves only the blur that
  // spreads outside the shape.
  if (paint.blur_mask->style == BlurStyle::kOuter) {
    cairo_set_operator(m, CAIRO_OPERATOR_CLEAR);
    cairo_fill(m);
  }
  cairo_destroy(m);
  cairo_surface_flush(mask);

  cairo_save(cr);
  // The identity matrix is needed because the mask is placed at the device coordinates region.left
  // and region.top.
  cairo_identity_matrix(cr);
  SetSource(cr, paint);
  cairo_mask_surface(cr, mask, region.left, region.top);
  cairo_restore(cr);
  cairo_surface_destroy(mask);
}

void Canvas::DrawImageRect(const Image& image, const RectF& src_in, const RectF& dst,
                           const Paint& paint) {
  RectF src = src_in.Intersect(RectF(0, 0, image.width(), image.height()));
  if (src.IsEmpty() || dst.IsEmpty())
    return;
  double alpha = paint.alpha / 255.0;
  cairo_surface_t* source = static_cast<cairo_surface_t*>(image.platform_surface());
  auto draw = [&](cairo_t* cr, const RectF& d, double draw_alpha) {
    cairo_save(cr);
    cairo_rectangle(cr, d.left, d.top, d.width(), d.height());
    cairo_clip(cr);
    cairo_translate(cr, d.left, d.top);
    // Example: a 10×10 src drawn into a 20×20 d scales by 2. The source offset puts src's top-left
    // at d's corner, and the clip keeps neighbouring image pixels out.
    cairo_scale(cr, d.width() / src.width(), d.height() / src.height());
    cairo_set_source_surface(cr, source, -src.left, -src.top);
    cairo_pattern_t* pat = cairo_get_source(cr);
    cairo_pattern_set_filter(pat, FilterFor(paint.filter_quality));
    // PAD repeats the image's edge pixels, so filtering at the image border does not fade to
    // transparent.
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, draw_alpha);
    cairo_restore(cr);
  };
  if (paint.image_blur && (paint.image_blur->sigma_x > 0 || paint.image_blur->sigma_y > 0)) {
    // A margin of 3σ on each side gives the blur room: σ_x=2 with dst 100 wide makes the temporary
    // image 112 wide.
    float px = std::ceil(3 * paint.image_blur->sigma_x),
          py = std::ceil(3 * paint.image_blur->sigma_y);
    int w = static_cast<int>(std::ceil(dst.width() + 2 * px));
    int h = static_cast<int>(std::ceil(dst.height() + 2 * py));
    auto tmp = Image::Create(w, h);
    if (tmp) {
      cairo_surface_t* blurred = static_cast<cairo_surface_t*>(tmp->platform_surface());
      cairo_t* t = cairo_create(blurred);
      // The image is drawn at full alpha so the paint's alpha is applied only once, when the
      // blurred result is composited.
      draw(t, RectF(px, py, px + dst.width(), py + dst.height()), 1.0);
      cairo_destroy(t);
      BlurSurface(blurred, paint.image_blur->sigma_x, paint.image_blur->sigma_y);
      cairo_t* cr = impl_->cr;
      cairo_save(cr);
      cairo_set_source_surface(cr, blurred, dst.left - px, dst.top - py);
      cairo_paint_with_alpha(cr, alpha);
      cairo_restore(cr);
    }
  } else {
    draw(impl_->cr, dst, alpha);
  }
}

void Canvas::DrawTextLayout(const TextLayout& layout, float x, float y, const Paint& paint) {
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_new_path(cr);
  // pango_cairo_show_layout puts the layout's top-left corner at the current point.
  cairo_move_to(cr, x, y);
  SetSource(cr, paint);
  pango_cairo_show_layout(cr, static_cast<PangoLayout*>(layout.platform_layout()));
  cairo_restore(cr);
}

void Canvas::DrawTextInBox(const TextLayout& layout, float x, float y, const RectF& box,
                           const Paint& paint) {
  cairo_t* cr = impl_->cr;
  // The save limits the box clip to this call.
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, box.left, box.top, box.width(), box.height());
  cairo_clip(cr);
  DrawTextLayout(layout, x, y, paint);
  cairo_restore(cr);
}

}  // namespace gfx
