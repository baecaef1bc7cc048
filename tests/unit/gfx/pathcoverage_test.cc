#include "gfx/pathcoverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "gfx/canvas.h"
#include "gfx/image.h"

namespace gfx {
namespace {

Path Star() {
  // Five points drawn in one stroke: the middle pentagon is wound twice and stays filled.
  Path p;
  p.MoveTo(50, 5);
  p.LineTo(77.5f, 90);
  p.LineTo(5, 37.5f);
  p.LineTo(95, 37.5f);
  p.LineTo(22.5f, 90);
  p.Close();
  return p;
}

Path Box(const RectF& r) {
  Path p;
  p.AddRect(r);
  return p;
}

Path RoundRect(const RectF& r, float radius) {
  Path p;
  p.AddRoundRect(r, radius);
  return p;
}

Path Ring() {
  // A circle and a diamond inside it wound the other way: a hole under the nonzero rule.
  Path p;
  p.AddCircle(50, 50, 40.3f);
  p.MoveTo(50, 30);
  p.LineTo(30, 50);
  p.LineTo(50, 70);
  p.LineTo(70, 50);
  p.Close();
  return p;
}

// The coverage agrees with the antialiased fill of the canvas (Cairo's rasteriser on Linux):
// shapes on fractional pixels, curves, a self-crossing figure, a hole, a matrix, a region that
// cuts the shape, and shapes reaching past the region on every side.
TEST(PathCoverageTest, MatchesTheAntialiasedFill) {
  struct Case {
    std::string name;
    Path path;
    Matrix m;
    Rect region;
  } cases[] = {
      {"rectangle on fractional pixels",
       Box({10.25f, 10.5f, 60.75f, 40.3f}),
       Matrix{},
       {0, 0, 100, 100}},
      {"rounded rectangle", RoundRect({3.5f, 7.2f, 96.1f, 80.8f}, 14), Matrix{}, {0, 0, 100, 100}},
      {"star", Star(), Matrix{}, {0, 0, 100, 100}},
      {"ring", Ring(), Matrix{}, {0, 0, 100, 100}},
      {"scaled and moved",
       RoundRect({0, 0, 40, 30}, 6),
       Matrix{1.5, 0, 0, 1.5, 12.3, 20.7},
       {0, 0, 100, 100}},
      {"rotated", Star(), Matrix{0.8, 0.6, -0.6, 0.8, 40, -10}, {0, 0, 100, 100}},
      {"region inside the shape's edges",
       RoundRect({-20.5f, -10.25f, 130, 120.5f}, 30),
       Matrix{},
       {5, 8, 90, 95}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = Image::Create(100, 100);
    {
      Canvas canvas(image.get());
      canvas.SetMatrix(c.m);
      Paint white;
      white.color = 0xffffffff;
      canvas.DrawPath(c.path, white);
    }
    std::vector<uint8_t> coverage = FillCoverage(c.path, c.m, c.region);
    ASSERT_EQ(coverage.size(), static_cast<size_t>(c.region.width()) * c.region.height());
    int worst = 0;
    double total_difference = 0;
    for (int y = c.region.top; y < c.region.bottom; ++y)
      for (int x = c.region.left; x < c.region.right; ++x) {
        int ours = coverage[static_cast<size_t>(y - c.region.top) * c.region.width() +
                            (x - c.region.left)];
        int difference = std::abs(ours - static_cast<int>(ColorA(image->PixelAt(x, y))));
        worst = std::max(worst, difference);
        total_difference += difference;
      }
    // Both sample a pixel's height in 15 rows, at places of their own: where an edge is near
    // flat a pixel may differ by a row's share and a little more (Cairo cuts curves coarser).
    EXPECT_LE(worst, 32);
    EXPECT_LT(total_difference / coverage.size(), 0.5);
  }
  EXPECT_EQ(FillCoverage(Ring(), Matrix{}, {50, 50, 51, 51})[0], 0);  // the hole
}

TEST(PathCoverageTest, GivesTheAreaAcrossARow) {
  // A rectangle from x = 10.25 to 12.75: three quarters, all, then three quarters of a pixel.
  Path p;
  p.AddRect({10.25f, 0, 12.75f, 1});
  std::vector<uint8_t> row = FillCoverage(p, Matrix{}, {9, 0, 14, 1});
  EXPECT_EQ(row, (std::vector<uint8_t>{0, 191, 255, 191, 0}));
}

TEST(PathCoverageTest, EmptyAndDegenerateShapes) {
  EXPECT_TRUE(FillCoverage(Star(), Matrix{}, {10, 10, 10, 20}).empty());
  Path line;
  line.MoveTo(0, 0);
  line.LineTo(50, 50);
  for (uint8_t v : FillCoverage(line, Matrix{}, {0, 0, 60, 60}))
    ASSERT_EQ(v, 0);
  // Points at no place, and far beyond the region: no crash, nothing drawn from them.
  Path wild;
  wild.MoveTo(std::nanf(""), 3);
  wild.LineTo(50, INFINITY);
  wild.LineTo(-1e30f, 1e30f);
  wild.LineTo(1e30f, -1e30f);
  wild.Close();
  EXPECT_EQ(FillCoverage(wild, Matrix{}, {0, 0, 30, 30}).size(), 900u);
  Path whole;
  whole.AddRect({0, 0, 8, 4});
  for (uint8_t v : FillCoverage(whole, Matrix{}, {0, 0, 8, 4}))
    ASSERT_EQ(v, 255);
}

}  // namespace
}  // namespace gfx
