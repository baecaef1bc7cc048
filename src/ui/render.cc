/*
 * Draws the toolkit's plain look on a gfx::Canvas: solid and gradient fills, stroked borders,
 * image descriptors and text. Fills and borders build their outline as a plain or rounded
 * rectangle, and turn on antialiasing only when a corner is rounded. DrawImage works out where a
 * descriptor lands from its dest, fixed size, align and padding, each scaled by the manager. It
 * then loads the image through the manager, with an SVG rasterised at the destination size, and
 * draws it clipped to the paint area, nine-sliced when corners are given. Text drawing and
 * measuring use the manager's font for an id, or a default font without a manager.
 */
#include "ui/render.h"

#include "ui/paintmanager.h"
#include "ui/uiutil.h"

namespace ui::render {

namespace {
// One radius serves both axes: half the smaller of round's two values, or half the larger when the
// smaller is zero. For example {6, 0} gives 3 and {8, 4} gives 2.
gfx::Path Shape(const Rect& rc, Size round) {
  gfx::Path p;
  if (round.cx > 0 || round.cy > 0) {
    // One radius for both axes: the smaller of the two halves of the corner ellipse.
    float r = std::min(round.cx, round.cy) / 2.f;
    if (r <= 0)
      r = std::max(round.cx, round.cy) / 2.f;
    p.AddRoundRect(gfx::RectF(rc), r);
  } else {
    p.AddRect(gfx::RectF(rc));
  }
  return p;
}
}  // namespace

// A fully transparent colour or an empty rectangle draws nothing.
void FillColor(gfx::Canvas& canvas, const Rect& rc, gfx::Color color, Size round) {
  if (!gfx::ColorA(color) || rc.IsEmpty())
    return;
  gfx::Paint paint;
  paint.color = color;
  paint.antialias = round.cx > 0 || round.cy > 0;
  canvas.DrawPath(Shape(rc, round), paint);
}

// Fewer than two colours draws nothing. "hor" is matched without case and runs the gradient from
// the top-left to the top-right corner; anything else runs it from the top-left to the bottom-left
// corner.
void FillGradient(gfx::Canvas& canvas, const Rect& rc, const std::vector<gfx::Color>& colors,
                  std::string_view direction, Size round) {
  if (colors.size() < 2 || rc.IsEmpty())
    return;
  gfx::Paint paint;
  gfx::LinearGradient g;
  g.start = {static_cast<float>(rc.left), static_cast<float>(rc.top)};
  g.end = EqualsNoCase(direction, "hor")
              ? gfx::PointF{static_cast<float>(rc.right), static_cast<float>(rc.top)}
              : gfx::PointF{static_cast<float>(rc.left), static_cast<float>(rc.bottom)};
  g.colors = colors;
  paint.shader = g;
  paint.antialias = round.cx > 0 || round.cy > 0;
  canvas.DrawPath(Shape(rc, round), paint);
}

void DrawBorder(gfx::Canvas& canvas, const Rect& rc, int size, gfx::Color color, Size round,
                int style) {
  if (size <= 0 || !gfx::ColorA(color) || rc.IsEmpty())
    return;
  gfx::Paint paint;
  paint.color = color;
  paint.style = gfx::Paint::Style::kStroke;
  paint.stroke_width = static_cast<float>(size);
  paint.antialias = round.cx > 0 || round.cy > 0;
  float s = static_cast<float>(size);
  // Dash lengths are multiples of the stroke width, so size 2 with style 1 gives 10 pixels on and
  // 10 off. Any other style draws a solid line.
  switch (style) {
    case 1:
      paint.dash_intervals = {5 * s, 5 * s};
      break;
    case 2:
      paint.dash_intervals = {1 * s, 4 * s};
      break;
    case 3:
      paint.dash_intervals = {4 * s, 1 * s, 1 * s, 1 * s};
      break;
    case 4:
      paint.dash_intervals = {4 * s, 1 * s, 1 * s, 1 * s, 1 * s, 1 * s};
      break;
    default:
      break;
  }
  // A stroke is centred on its path, so insetting by half the width keeps the whole border inside
  // rc. For example, size 2 over 0..100 puts the path at 1..99 and the ink at 0..100. The corner
  // radius shrinks by the same half width and never goes below zero.
  gfx::RectF inner = gfx::RectF(rc).Inset(s / 2);
  gfx::Path p;
  if (round.cx > 0 || round.cy > 0)
    p.AddRoundRect(inner, std::max(0.f, std::min(round.cx, round.cy) / 2.f - s / 2));
  else
    p.AddRect(inner);
  canvas.DrawPath(p, paint);
}

bool DrawImage(gfx::Canvas& canvas, CPaintManagerUI* manager, const Rect& rc_item,
               const Rect& rc_paint, const TDrawInfo& info) {
  if (!manager || info.sImageName.empty())
    return false;
  // Destination: "dest" inside the control, else the control.
  Rect dest = rc_item;
  // Dest offsets are layout units taken from the control's top-left corner. At scale 150,
  // {2,2,20,20} becomes {3,3,30,30}, and the right and bottom edges are cut to the control.
  if (info.rcDest.left || info.rcDest.top || info.rcDest.right || info.rcDest.bottom) {
    Rect d = manager->Scale(info.rcDest);
    dest = {rc_item.left + d.left, rc_item.top + d.top,
            std::min(rc_item.right, rc_item.left + d.right),
            std::min(rc_item.bottom, rc_item.top + d.bottom)};
  }
  // Align pieces are separated by '|' and matched without case, and unknown pieces are ignored.
  // They place the image against the whole control, not against dest. For example, "center" with a
  // 100-pixel-wide control and a 20-pixel image gives left + 40, and a left padding of 5 makes it
  // left + 45. Only the right and bottom edges are cut to the control.
  if (info.szImage.cx > 0 && info.szImage.cy > 0) {
    // A fixed size placed inside the control by "align", then moved by "padding".
    Size sz = manager->Scale(info.szImage);
    Rect pad = manager->Scale(info.rcPadding);
    int left = dest.left, top = dest.top;
    std::string_view align = info.sAlign;
    while (!align.empty()) {
      size_t bar = align.find('|');
      std::string piece = ToLower(align.substr(0, bar));
      align = bar == std::string_view::npos ? std::string_view() : align.substr(bar + 1);
      if (piece == "left")
        left = rc_item.left;
      else if (piece == "center")
        left = rc_item.left + (rc_item.width() - sz.cx) / 2;
      else if (piece == "right")
        left = rc_item.right - sz.cx;
      else if (piece == "top")
        top = rc_item.top;
      else if (piece == "vcenter")
        top = rc_item.top + (rc_item.height() - sz.cy) / 2;
      else if (piece == "bottom")
        top = rc_item.bottom - sz.cy;
    }
    left += pad.left - pad.right;
    top += pad.top - pad.bottom;
    dest = {left, top, std::min(left + sz.cx, rc_item.right),
            std::min(top + sz.cy, rc_item.bottom)};
  }
  // True here: the image is fine, it just falls outside the area being painted.
  if (dest.IsEmpty() || !dest.Intersects(rc_paint))
    return true;
  int svg_w = 0, svg_h = 0;
  // Zero for both sizes lets the manager rasterise the SVG at its own size times the DPI scale.
  if (info.bUseSvg) {
    if (!info.bUseSvgSrcSize) {
      svg_w = dest.width();
      svg_h = dest.height();
    }
  }
  gfx::ImagePtr image = manager->GetImage(info.sImageName, svg_w, svg_h);
  if (!image)
    return false;
  gfx::RectF src(0, 0, image->width(), image->height());
  // The source rectangle applies only to bitmaps and is cut to the image. An SVG's raster size
  // follows dest, so pixel coordinates would not match it.
  if (!info.rcSource.IsEmpty() && !info.bUseSvg) {
    src = gfx::RectF(info.rcSource).Intersect(src);
    if (src.IsEmpty())
      return true;
  }
  gfx::Paint paint;
  paint.alpha = info.uFade;
  paint.filter_quality = gfx::FilterQuality::kLow;
  // The clip is saved and restored so that it does not limit what is painted after this image.
  canvas.Save();
  canvas.ClipRect(gfx::RectF(rc_paint));
  // Corners are unscaled image pixels. Nine-slicing happens only when the source covers the whole
  // image; with a source rectangle the corners are ignored and the part is stretched.
  if (info.rcCorner.left || info.rcCorner.top || info.rcCorner.right || info.rcCorner.bottom) {
    Rect corner = info.rcCorner;
    Rect center{static_cast<int>(src.left) + corner.left, static_cast<int>(src.top) + corner.top,
                static_cast<int>(src.right) - corner.right,
                static_cast<int>(src.bottom) - corner.bottom};
    if (src.left == 0 && src.top == 0 && src.right == image->width() &&
        src.bottom == image->height()) {
      canvas.DrawImageNine(*image, center, gfx::RectF(dest), paint);
    } else {
      canvas.DrawImageRect(*image, src, gfx::RectF(dest), paint);
    }
  } else {
    canvas.DrawImageRect(*image, src, gfx::RectF(dest), paint);
  }
  canvas.Restore();
  return true;
}

// Empty text, an empty rectangle or a transparent colour draws nothing.
void DrawText(gfx::Canvas& canvas, CPaintManagerUI* manager, const Rect& rc, std::string_view text,
              gfx::Color color, int font_id, unsigned format) {
  if (text.empty() || rc.IsEmpty() || !gfx::ColorA(color))
    return;
  gfx::Font font = manager ? manager->GetFont(font_id) : gfx::Font{};
  gfx::Paint paint;
  paint.color = color;
  canvas.DrawText(text, gfx::RectF(rc), font, paint, format);
}

// Without a manager the text is measured in a default font.
gfx::SizeF MeasureText(CPaintManagerUI* manager, std::string_view text, int font_id, int width,
                       unsigned format) {
  gfx::Font font = manager ? manager->GetFont(font_id) : gfx::Font{};
  return gfx::MeasureText(text, font, static_cast<float>(width), format);
}

}  // namespace ui::render
