#pragma once

#include <array>
#include <vector>

#include "gfx/geometry.h"

namespace gfx {

// A figure of straight and curved pieces, in the coordinates of the canvas it is drawn on.
class Path {
 public:
  enum class Verb { kMove, kLine, kCubic, kClose };

  void MoveTo(float x, float y);
  void LineTo(float x, float y);
  void CubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
  void Close();

  void AddRect(const RectF& r);
  // Radii per corner: top-left, top-right, bottom-right, bottom-left; each used for both axes and
  // limited to half the shorter side. A radius of 0 leaves that corner square.
  void AddRoundRect(const RectF& r, const std::array<float, 4>& radii);
  void AddRoundRect(const RectF& r, float radius) {
    AddRoundRect(r, {radius, radius, radius, radius});
  }
  void AddCircle(float cx, float cy, float radius);

  void Offset(float dx, float dy);
  bool IsEmpty() const { return verbs_.empty(); }
  // The bounds of every point (control points included).
  RectF Bounds() const;

  const std::vector<Verb>& verbs() const { return verbs_; }
  const std::vector<PointF>& points() const { return points_; }

 private:
  std::vector<Verb> verbs_;
  std::vector<PointF> points_;
};

// A figure of a path as a polyline: curves cut into short lines; a closed one ends at its start.
struct Polyline {
  std::vector<PointF> points;
  bool closed = false;
};

// The path's figures as polylines.
std::vector<Polyline> Flatten(const Path& path);

}  // namespace gfx
