/*
 * Integer and float points, sizes and rectangles for layout and drawing. Rectangles are half-open,
 * so a rectangle with right <= left or bottom <= top is empty. Intersect collapses any empty
 * result to the all-zero rectangle, and Union ignores empty operands. RectF converts implicitly
 * from Rect, and RoundOut goes back to the smallest covering Rect.
 */
#pragma once

#include <algorithm>
#include <cmath>

namespace gfx {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int cx = 0;
  int cy = 0;
  bool operator==(const Size&) const = default;
};

struct SizeF {
  float cx = 0;
  float cy = 0;
};

struct PointF {
  float x = 0;
  float y = 0;
};

// An integer rectangle, right and bottom exclusive (the window system's RECT).
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  // Half-open: {0,0,10,10} contains (9,9) but not (10,10).
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // Goes through Intersect, so rectangles that only share an edge, like {0,0,10,10} and
  // {10,0,20,10}, do not intersect.
  bool Intersects(const Rect& o) const { return !Intersect(o).IsEmpty(); }
  // The common part; an empty rectangle (all zero) when the two do not meet.
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    return r.IsEmpty() ? Rect{} : r;
  }
  // The smallest rectangle holding both; an empty one does not count.
  Rect Union(const Rect& o) const {
    if (IsEmpty())
      return o;
    if (o.IsEmpty())
      return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  // Each side moves by its own amount and negative values grow the rectangle; large values can
  // leave right below left, which IsEmpty then reports.
  Rect Inset(int l, int t, int r, int b) const {
    return {left + l, top + t, right - r, bottom - b};
  }
  bool operator==(const Rect&) const = default;
};

struct RectF {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  RectF() = default;
  RectF(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  RectF(const Rect& r)  // NOLINT: an integer rectangle is a float one
      : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}

  float width() const { return right - left; }
  float height() const { return bottom - top; }
  // Written as a negation so that a rectangle with a NaN edge counts as empty.
  bool IsEmpty() const { return !(right > left && bottom > top); }
  RectF Inset(float d) const { return {left + d, top + d, right - d, bottom - d}; }
  RectF Offset(float dx, float dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  RectF Intersect(const RectF& o) const {
    RectF r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
    return r.IsEmpty() ? RectF{} : r;
  }
  // The smallest integer rectangle covering this one: {0.5, 0.5, 2.1, 3} becomes {0, 0, 3, 3}.
  Rect RoundOut() const {
    return {static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)),
            static_cast<int>(std::ceil(right)), static_cast<int>(std::ceil(bottom))};
  }
};

}  // namespace gfx
