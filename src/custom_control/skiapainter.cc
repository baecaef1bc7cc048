/*
 * Provides the shared painting helpers of the extended controls: gradient endpoints from a
 * direction string, gradient fills, alpha from fade and opacity, and image drawing from the
 * toolkit's draw descriptors. PaintSkiaImage resolves a descriptor into an image, a source
 * rectangle and a destination shaped by the descriptor's offsets, size, alignment and padding. It
 * then draws the image nine-patch, split across worker threads through MultiThreadRender, or as a
 * single draw. When it splits, the window is registered so that its worker canvases are dropped
 * when the root control is destroyed.
 */
#include "custom_control/skiapainter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "custom_control/multithreadrender.h"
#include "custom_control/observable_util.h"
#include "ui/paintmanager.h"
#include "ui/uiutil.h"

namespace {

constexpr double kPi = 3.1415925;

// Splitting starts on only where the canvas reports that parallel drawing is faster;
// SetImageSplitting overrides it.
bool g_split_images = gfx::Canvas::DrawsFasterInParallel();

// An all-zero rectangle means that the descriptor left the field unset.
bool HasRect(const gfx::Rect& r) { return r.left || r.top || r.right || r.bottom; }

// Makes sure the window's worker canvases are dropped with the window.
void WatchForRender(MultiThreadRender* render, ui::CPaintManagerUI* manager) {
  // Registers the destroy listener only when a root exists and StartWatching accepts the window.
  if (!manager->GetRoot() || !render->StartWatching(manager))
    return;
  ObservableRegistry::GetInstance().Get(manager->GetRoot())->AddDestroyListener([manager] {
    // Looked up with GetIfExists, so a window closing after the renderer is gone creates nothing.
    if (MultiThreadRender* r = MultiThreadRender::GetIfExists())
      r->ForgetWindow(manager);
  });
}

}  // namespace

void SetImageSplitting(bool on) { g_split_images = on; }

uint8_t FadeAlpha(int fade, float opacity) {
  // Rounds to nearest, e.g. fade 255 at opacity 0.5 gives lround(127.5) = 128, then clamps to
  // 0..255.
  return static_cast<uint8_t>(std::clamp<long>(std::lround(fade * opacity), 0, 255));
}

uint8_t GradientAlpha(float opacity) {
  // Truncates rather than rounds, so opacity 0.5 gives 127, not 128.
  return static_cast<uint8_t>(std::clamp(static_cast<int>(opacity * 255), 0, 255));
}

bool GradientPoints(std::string_view d, const gfx::RectF& rc, gfx::PointF* start,
                    gfx::PointF* end) {
  const float l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
  // An angle before "deg" picks two opposite corners. The gradient runs the angle's projection of
  // the rectangle, so it spans the box exactly.
  size_t deg = d.find("deg");
  if (deg != std::string_view::npos) {
    std::string number(d.substr(0, deg));
    size_t first = number.find_first_not_of(" \t");
    // Only blanks before "deg" give false, and PaintSkiaGradient then draws nothing.
    if (first == std::string::npos)
      return false;
    long a = std::strtol(number.c_str() + first, nullptr, 10);
    double theta = std::abs(a % 90) * kPi / 180.0;
    // Negative angles wrap into 0..359, while theta uses the angle within its quadrant.
    long n = a % 360;
    if (n < 0)
      n += 360;
    double s_theta = std::sin(theta), c_theta = std::cos(theta);
    // For 0 to 89 the gradient starts at the bottom-left corner, and for 180 to 269 at the
    // top-right, running the other way. For example, 45deg on a 100 by 100 box gives a length of
    // about 141 and runs from (0, 100) to (100, 0).
    if ((n >= 0 && n < 90) || (n >= 180 && n < 270)) {
      double len = (r - l) * s_theta + (b - t) * c_theta;
      *start = n < 180 ? gfx::PointF{l, b} : gfx::PointF{r, t};
      double s = n < 180 ? 1 : -1;
      *end = {static_cast<float>(start->x + s * len * s_theta),
              static_cast<float>(start->y - s * len * c_theta)};
    } else {
      double len = (r - l) * c_theta + (b - t) * s_theta;
      *start = n < 270 ? gfx::PointF{l, t} : gfx::PointF{r, b};
      double s = n < 270 ? 1 : -1;
      *end = {static_cast<float>(start->x + s * len * c_theta),
              static_cast<float>(start->y + s * len * s_theta)};
    }
    return true;
  }
  // "hor" matches in any case but "leftbottom" and "rightbottom" only exactly; anything else, the
  // empty string included, runs top to bottom.
  if (ui::EqualsNoCase(d, "hor")) {
    *start = {l, t};
    *end = {r, t};
  } else if (d == "leftbottom") {
    *start = {r, t};
    *end = {l, b};
  } else if (d == "rightbottom") {
    *start = {l, t};
    *end = {r, b};
  } else {
    *start = {l, t};
    *end = {l, b};
  }
  return true;
}

bool PaintSkiaGradient(gfx::Canvas* canvas, const std::vector<gfx::Color>& colors,
                       const gfx::RectF& rc, std::string_view direction, float opacity,
                       const std::vector<float>& positions) {
  // Fewer than two colours or no canvas draws nothing, so callers fill solid instead.
  if (!canvas || colors.size() < 2)
    return false;
  gfx::LinearGradient g;
  if (!GradientPoints(direction, rc, &g.start, &g.end))
    return false;
  g.colors = colors;
  // Positions are used only when there is one per colour.
  if (positions.size() == colors.size())
    g.positions = positions;
  g.tile = gfx::TileMode::kMirror;
  gfx::Paint paint;
  paint.antialias = true;
  paint.style = gfx::Paint::Style::kFillAndStroke;
  paint.shader = std::move(g);
  // Opacity is applied to the whole paint as one alpha, not to each stop.
  paint.alpha = GradientAlpha(opacity);
  canvas->Save();
  canvas->DrawRect(rc, paint);
  canvas->Restore();
  return true;
}

bool PaintSkiaImage(gfx::Canvas& canvas, ui::CPaintManagerUI* manager, const gfx::Rect& dest_rc,
                    const gfx::Rect& paint_rect, std::string_view descriptor,
                    const ImagePaintOptions& options) {
  if (!manager || descriptor.empty())
    return false;
  gfx::Rect area = paint_rect;
  // With a shadow the drawing is kept inside the control rectangle; an empty result counts as
  // failure.
  if (options.shadow_size >= 1) {
    area = area.Intersect(dest_rc);
    if (area.IsEmpty())
      return false;
  }
  const ui::TDrawInfo& info = manager->GetDrawInfo(descriptor);
  if (info.sImageName.empty())
    return false;

  gfx::ImagePtr image;
  if (info.bUseSvg) {
    int w = 0, h = 0;
    // An SVG is rasterised at the scaled descriptor destination size, else the scaled descriptor
    // image size, else the control size; with bUseSvgSrcSize both stay 0.
    if (!info.bUseSvgSrcSize) {
      w = info.rcDest.width() ? manager->Scale(info.rcDest.width())
          : info.szImage.cx   ? manager->Scale(info.szImage.cx)
                              : dest_rc.width();
      h = info.rcDest.height() ? manager->Scale(info.rcDest.height())
          : info.szImage.cy    ? manager->Scale(info.szImage.cy)
                               : dest_rc.height();
    }
    image = manager->GetImage(info.sImageName, w, h);
  } else {
    image = manager->GetImage(info.sImageName);
  }
  if (!image || image->width() <= 0 || image->height() <= 0)
    return false;

  gfx::RectF whole(0, 0, image->width(), image->height());
  gfx::RectF src = whole;
  if (HasRect(info.rcSource)) {
    gfx::Rect s = info.rcSource;
    // Source coordinates are doubled, then clipped to the image; an empty source is a failure.
    if (info.bNoDpi)  // drawn from double-size artwork
      s = {s.left * 2, s.top * 2, s.right * 2, s.bottom * 2};
    src = gfx::RectF(s).Intersect(whole);
    if (src.IsEmpty())
      return false;
  }

  gfx::Rect dst = dest_rc;
  if (HasRect(info.rcDest)) {
    gfx::Rect d = manager->Scale(info.rcDest);
    // The descriptor destination offsets the control's top-left, and its right and bottom are
    // capped at the control's edges.
    dst = {dest_rc.left + d.left, dest_rc.top + d.top,
           std::min(dest_rc.right, dest_rc.left + d.right),
           std::min(dest_rc.bottom, dest_rc.top + d.bottom)};
  }
  if (info.szImage.cx > 0 && info.szImage.cy > 0) {
    gfx::Size sz = manager->Scale(info.szImage);
    gfx::Rect pad = manager->Scale(info.rcPadding);
    int left = dst.left, top = dst.top;
    std::string_view align = info.sAlign;
    // Pieces split on '|' are compared in lower case; a later piece on the same axis overrides an
    // earlier one. For example, a 20-wide image in a 0..100 control with "center" gets left 40.
    while (!align.empty()) {
      size_t bar = align.find('|');
      std::string piece = ui::ToLower(align.substr(0, bar));
      align = bar == std::string_view::npos ? std::string_view() : align.substr(bar + 1);
      if (piece == "left")
        left = dest_rc.left;
      else if (piece == "center")
        left = dest_rc.left + (dest_rc.width() - sz.cx) / 2;
      else if (piece == "right")
        left = dest_rc.right - sz.cx;
      else if (piece == "top")
        top = dest_rc.top;
      else if (piece == "vcenter")
        top = dest_rc.top + (dest_rc.height() - sz.cy) / 2;
      else if (piece == "bottom")
        top = dest_rc.bottom - sz.cy;
    }
    // Padding shifts rather than shrinks: left minus right horizontally, top minus bottom
    // vertically.
    left += pad.left - pad.right;
    top += pad.top - pad.bottom;
    dst = {left, top, std::min(left + sz.cx, dest_rc.right), std::min(top + sz.cy, dest_rc.bottom)};
  }
  // Returns true so that the caller does not fall back to the toolkit's drawing when nothing fits.
  if (dst.IsEmpty())
    return true;

  gfx::Paint paint;
  paint.antialias = true;
  paint.alpha = FadeAlpha(info.uFade, options.opacity);
  paint.filter_quality = gfx::FilterQuality::kLow;
  paint.image_blur = options.image_filter;

  int saved = canvas.Save();
  canvas.ClipRect(gfx::RectF(area));
  const gfx::Rect& corner = info.rcCorner;
  // Blur, nine-patch corners, or a rotated or skewed canvas always use the nine-patch draw, which
  // never splits across threads.
  if (options.image_filter || HasRect(corner) || canvas.GetMatrix().HasRotationOrSkew()) {
    gfx::Rect center{corner.left, corner.top, image->width() - corner.right,
                     image->height() - corner.bottom};
    canvas.DrawImageNine(*image, center, gfx::RectF(dst), paint);
  } else if (g_split_images && MultiThreadRender::ShouldSplit(src, gfx::RectF(dst))) {
    MultiThreadRender* render = MultiThreadRender::GetInstance();
    WatchForRender(render, manager);
    render->MultiPaintImage(
        &canvas, *image, src, gfx::RectF(dst), paint,
        {manager, manager->GetOffscreenImage(), manager->GetOffscreenImageId()});
  } else {
    canvas.DrawImageRect(*image, src, gfx::RectF(dst), paint);
  }
  // Restores the clip set above; the image never draws outside the paint area.
  canvas.RestoreToCount(saved);
  return true;
}
