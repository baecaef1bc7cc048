/*
 * Builds figures as two parallel lists: each move and line adds one point, each cubic three and
 * each close none, so any reader walks the verbs while advancing its own index into the points.
 * The rectangle, round-rectangle and circle helpers only call the four builders. Flatten performs
 * that walk, turning each figure into a polyline with cubics sampled at evenly spaced parameters.
 * Offset and Bounds act on the points alone, control points included.
 */
#include "gfx/path.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {
// Control-point distance of a cubic that approximates a quarter circle.
constexpr float kKappa = 0.5522847498f;
}  // namespace

void Path::MoveTo(float x, float y) {
  verbs_.push_back(Verb::kMove);
  points_.push_back({x, y});
}

void Path::LineTo(float x, float y) {
  verbs_.push_back(Verb::kLine);
  points_.push_back({x, y});
}

void Path::CubicTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  verbs_.push_back(Verb::kCubic);
  points_.push_back({x1, y1});
  points_.push_back({x2, y2});
  points_.push_back({x3, y3});
}

void Path::Close() { verbs_.push_back(Verb::kClose); }

void Path::AddRect(const RectF& r) {
  MoveTo(r.left, r.top);
  LineTo(r.right, r.top);
  LineTo(r.right, r.bottom);
  LineTo(r.left, r.bottom);
  Close();
}

void Path::AddRoundRect(const RectF& r, const std::array<float, 4>& radii) {
  // Half the shorter side caps every radius, and a reversed rect gives 0, leaving all corners
  // square; a 10 by 4 rect with radii of 5 gets radii of 2.
  float limit = std::max(0.f, std::min(r.width(), r.height()) / 2);
  float tl = std::clamp(radii[0], 0.f, limit), tr = std::clamp(radii[1], 0.f, limit);
  float br = std::clamp(radii[2], 0.f, limit), bl = std::clamp(radii[3], 0.f, limit);
  MoveTo(r.left + tl, r.top);
  LineTo(r.right - tr, r.top);
  // Each corner cubic runs from the end of one edge to the start of the next, its control points
  // kKappa of the radius in from those ends toward the corner, so it is tangent to both edges.
  if (tr > 0)
    CubicTo(r.right - tr + tr * kKappa, r.top, r.right, r.top + tr - tr * kKappa, r.right,
            r.top + tr);
  LineTo(r.right, r.bottom - br);
  if (br > 0)
    CubicTo(r.right, r.bottom - br + br * kKappa, r.right - br + br * kKappa, r.bottom,
            r.right - br, r.bottom);
  LineTo(r.left + bl, r.bottom);
  if (bl > 0)
    CubicTo(r.left + bl - bl * kKappa, r.bottom, r.left, r.bottom - bl + bl * kKappa, r.left,
            r.bottom - bl);
  LineTo(r.left, r.top + tl);
  if (tl > 0)
    CubicTo(r.left, r.top + tl - tl * kKappa, r.left + tl - tl * kKappa, r.top, r.left + tl, r.top);
  Close();
}

void Path::AddCircle(float cx, float cy, float radius) {
  // With the radius at half the square's side, the straight edges shrink to zero length between
  // the four quarter-circle cubics.
  AddRoundRect({cx - radius, cy - radius, cx + radius, cy + radius}, radius);
}

void Path::Offset(float dx, float dy) {
  for (auto& p : points_) {
    p.x += dx;
    p.y += dy;
  }
}

RectF Path::Bounds() const {
  if (points_.empty())
    return {};
  // Seeded with the first point rather than zeros, so a path far from the origin is not stretched
  // to include it.
  RectF b{points_[0].x, points_[0].y, points_[0].x, points_[0].y};
  for (const auto& p : points_) {
    b.left = std::min(b.left, p.x);
    b.top = std::min(b.top, p.y);
    b.right = std::max(b.right, p.x);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

std::vector<Polyline> Flatten(const Path& path) {
  std::vector<Polyline> out;
  const auto& pts = path.points();
  PointF start, current;
  bool open = false;
  // A polyline begins at the current point only on the first line or cubic, so a move followed by
  // nothing, or by another move, adds none.
  auto ensure_open = [&] {
    if (!open) {
      out.push_back({{current}, false});
      open = true;
    }
  };
  size_t i = 0;
  for (auto verb : path.verbs()) {
    switch (verb) {
      case Path::Verb::kMove:
        open = false;
        start = current = pts[i++];
        break;
      case Path::Verb::kLine:
        ensure_open();
        current = pts[i++];
        out.back().points.push_back(current);
        break;
      case Path::Verb::kCubic: {
        ensure_open();
        PointF p0 = current, p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2];
        float length = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                       std::hypot(p3.x - p2.x, p3.y - p2.y);
        // About one step per two units of control-polygon length: 30 gives 15 steps, 200 gives 64,
        // 3 gives 4.
        int steps = std::clamp(static_cast<int>(length / 2), 4, 64);
        // The loop starts at 1 because t = 0 is the current point, already in the polyline; s =
        // steps lands exactly on p3.
        for (int s = 1; s <= steps; ++s) {
          float t = static_cast<float>(s) / steps, u = 1 - t;
          float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
          out.back().points.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                                       a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
        current = p3;
        i += 3;
        break;
      }
      case Path::Verb::kClose:
        // A close with nothing drawn since the move adds no polyline.
        if (open) {
          out.back().closed = true;
          out.back().points.push_back(start);
        }
        open = false;
        // A line after a close therefore opens a new polyline at the figure's start.
        current = start;
        break;
    }
  }
  return out;
}

}  // namespace gfx
