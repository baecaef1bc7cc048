/*
 * Holds the platform-independent half of Canvas: the save count, a record of clip operations that
 * lets a clip be copied to another canvas, and drawing helpers. The helpers build a Path or lay
 * out text and pass it to DrawPath, DrawImageRect or DrawTextInBox. Each Save pushes a copy of
 * clip_ops_ onto saved_clip_ops_ and each Restore pops it, in step with the platform's own save
 * stack.
 */
#include "gfx/canvas.h"

#include <algorithm>

namespace gfx {

int Canvas::Save() {
  PlatformSave();
  saved_clip_ops_.push_back(clip_ops_);
  // On a fresh canvas this returns 1 and leaves the count at 2.
  return save_count_++;
}

void Canvas::Restore() {
  // Level 1 is the base, so an unmatched Restore changes nothing on the platform or in the record.
  if (save_count_ <= 1)
    return;
  PlatformRestore();
  --save_count_;
  if (!saved_clip_ops_.empty()) {
    clip_ops_ = std::move(saved_clip_ops_.back());
    saved_clip_ops_.pop_back();
  }
}

void Canvas::RestoreToCount(int count) {
  // RestoreToCount(2) with a count of 3 restores once. A count below 1 restores to the base.
  while (save_count_ > std::max(count, 1))
    Restore();
}

CanvasClipState Canvas::GetClipState() const { return {clip_ops_, GetMatrix()}; }

void Canvas::ApplyClipState(const CanvasClipState& state) {
  PlatformResetClip();
  clip_ops_.clear();
  for (const auto& op : state.ops) {
    // Each path is replayed under the matrix it was clipped with, because its coordinates belong
    // to that matrix. ClipPath then records it into clip_ops_ again.
    SetMatrix(op.matrix);
    ClipPath(op.path, op.op, op.antialias);
  }
  SetMatrix(state.matrix);
}

void Canvas::ClipRect(const RectF& rect, ClipOp op, bool antialias) {
  Path p;
  p.AddRect(rect);
  ClipPath(p, op, antialias);
}

void Canvas::ClipPath(const Path& path, ClipOp op, bool antialias) {
  clip_ops_.push_back({path, GetMatrix(), op, antialias});
  PlatformClip(path, op, antialias);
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

void Canvas::DrawImageNine(const Image& image, const Rect& center, const RectF& dst,
                           const Paint& paint) {
  int w = image.width(), h = image.height();
  Rect c = center;
  // A centre outside the image or turned inside out falls back to stretching the whole image.
  if (c.left < 0 || c.top < 0 || c.right > w || c.bottom > h || c.right < c.left ||
      c.bottom < c.top) {
    DrawImageRect(image, RectF(0, 0, w, h), dst, paint);
    return;
  }
  // These are the corner sizes. Example: a 30×30 image with center {10,10,20,20} drawn 12 wide
  // gives sx=12/20=0.6. The side columns are then 6 wide, and the middle column is empty and
  // skipped below.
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
  // With a width limit, the layout wraps or ellipsizes and aligns its lines itself. Otherwise -1
  // means no limit, and alignment is done just below by moving x.
  TextLayout layout(text, font, limited ? box.width() : -1, wrap, ellipsis, halign);
  float x = box.left;
  if (!limited) {
    if (halign & kCenter)
      x = box.left + (box.width() - layout.width()) / 2;
    else if (halign & kRight)
      x = box.right - layout.width();
  }
  float y = box.top;
  // Vertical placement is always done here; kVCenter wins over kBottom.
  if (format & kVCenter)
    y = box.top + (box.height() - layout.height()) / 2;
  else if (format & kBottom)
    y = box.bottom - layout.height();
  DrawTextInBox(layout, x, y, box, paint);
}

}  // namespace gfx
