#include "gfx/pathcoverage.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

// Rows of a pixel sampled: the count Cairo's rasteriser samples, so that both systems give
// near-flat edges the same steps.
constexpr int kSubRows = 15;

struct Edge {
  double x0, y0, x1, y1;  // y0 < y1, in the region's pixels
  int winding;            // +1 downwards, -1 upwards
  double XAt(double y) const { return x0 + (y - y0) * (x1 - x0) / (y1 - y0); }
};

struct Crossing {
  double x;
  int winding;
};

// Adds `weight` times the part of each pixel that [from, to) covers, clamped to the row.
class RowAccumulator {
 public:
  explicit RowAccumulator(int width) : width_(width), partial_(width + 1), full_(width + 2) {}

  void AddSpan(double from, double to, double weight) {
    from = std::clamp(from, 0.0, static_cast<double>(width_));
    to = std::clamp(to, 0.0, static_cast<double>(width_));
    if (to <= from)
      return;
    int first = static_cast<int>(from), last = static_cast<int>(to);
    if (first == last) {
      partial_[first] += (to - from) * weight;
      return;
    }
    partial_[first] += (first + 1 - from) * weight;
    partial_[last] += (to - last) * weight;  // last may be width_: nothing there to show
    full_[first + 1] += weight;
    full_[last] -= weight;
  }

  // The row's coverage as bytes, and the accumulator emptied for the next row.
  void TakeRow(uint8_t* out) {
    double run = 0;
    for (int x = 0; x < width_; ++x) {
      run += full_[x];
      double area = std::clamp(run + partial_[x], 0.0, 1.0);
      out[x] = static_cast<uint8_t>(area * 255 + 0.5);
    }
    std::fill(partial_.begin(), partial_.end(), 0.0);
    std::fill(full_.begin(), full_.end(), 0.0);
  }

 private:
  int width_;
  std::vector<double> partial_;  // the pixels where a span starts or ends
  std::vector<double> full_;     // steps of the whole pixels spans cover, summed along the row
};

}  // namespace

std::vector<uint8_t> FillCoverage(const Path& path, const Matrix& m, const Rect& region) {
  if (region.IsEmpty())
    return {};
  int width = region.width(), height = region.height();
  std::vector<Edge> edges;
  auto device = [&](const PointF& p) {
    return PointF{static_cast<float>(m.xx * p.x + m.xy * p.y + m.x0 - region.left),
                  static_cast<float>(m.yx * p.x + m.yy * p.y + m.y0 - region.top)};
  };
  for (const Polyline& line : Flatten(path)) {
    // A fill closes every figure.
    for (size_t i = 0; line.points.size() >= 2 && i < line.points.size(); ++i) {
      PointF a = device(line.points[i]), b = device(line.points[(i + 1) % line.points.size()]);
      // Flat edges wind nothing; an edge with a point at no place (NaN, infinite) is left out
      // rather than let it upset the sorting below.
      if (a.y == b.y || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
          !std::isfinite(b.y))
        continue;
      if (a.y < b.y)
        edges.push_back({a.x, a.y, b.x, b.y, 1});
      else
        edges.push_back({b.x, b.y, a.x, a.y, -1});
    }
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

  std::vector<uint8_t> coverage(static_cast<size_t>(width) * height);
  RowAccumulator row_sum(width);
  std::vector<const Edge*> active;
  std::vector<Crossing> crossings;
  size_t next = 0;
  for (int row = 0; row < height; ++row) {
    // The edges that reach into this row.
    active.erase(
        std::remove_if(active.begin(), active.end(), [row](const Edge* e) { return e->y1 <= row; }),
        active.end());
    for (; next < edges.size() && edges[next].y0 < row + 1; ++next)
      if (edges[next].y1 > row)
        active.push_back(&edges[next]);
    if (active.empty())
      continue;
    for (int sub = 0; sub < kSubRows; ++sub) {
      double y = row + (sub + 0.5) / kSubRows;
      crossings.clear();
      for (const Edge* e : active)
        if (e->y0 <= y && y < e->y1)
          crossings.push_back({e->XAt(y), e->winding});
      std::sort(crossings.begin(), crossings.end(),
                [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
      // Nonzero rule: inside wherever the windings left of a point do not cancel.
      int winding = 0;
      for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].winding;
        if (winding != 0)
          row_sum.AddSpan(crossings[i].x, crossings[i + 1].x, 1.0 / kSubRows);
      }
    }
    row_sum.TakeRow(&coverage[static_cast<size_t>(row) * width]);
  }
  return coverage;
}

}  // namespace gfx
