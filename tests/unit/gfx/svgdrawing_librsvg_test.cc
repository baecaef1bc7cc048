// Our SVG renderer beside librsvg's rendering (Image::DecodeSvg on Linux), pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fileutil.h"
#include "gfx/image.h"
#include "gfx/svgdrawing.h"

namespace gfx {
namespace {

// Both draw with Cairo, so the shapes' edges agree exactly; gradients differ by a step or two
// where their colours are rounded (the largest seen is 2).
constexpr int kTolerance = 3;

std::vector<std::filesystem::path> Drawings() {
  std::vector<std::filesystem::path> files;
  for (const char* folder :
       {QUILLOR_SKIN_DIR, QUILLOR_SKIN_DIR "/scrollbar", QUILLOR_SVG_FIXTURES}) {
    base::WalkFolder(folder, false, base::WalkMode::kFiles, [&](const auto& entry) {
      if (entry.path().extension() == ".svg")
        files.push_back(entry.path());
      return true;
    });
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The largest difference of one byte of premultiplied colour.
int LargestDifference(const Image& a, const Image& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y) {
    const uint8_t* row_a = a.data() + static_cast<size_t>(y) * a.stride();
    const uint8_t* row_b = b.data() + static_cast<size_t>(y) * b.stride();
    for (int x = 0; x < a.width() * 4; ++x)
      largest = std::max(largest, std::abs(row_a[x] - row_b[x]));
  }
  return largest;
}

TEST(SvgDrawingLibrsvgTest, SkinAndFixturesMatchAtEachScale) {
  auto files = Drawings();
  // The skin's 20 files and the fixtures.
  ASSERT_GE(files.size(), 25u);
  for (const auto& file : files) {
    std::string svg;
    ASSERT_TRUE(base::ReadFileToString(file, &svg)) << file;
    int width = 0, height = 0, rsvg_width = 0, rsvg_height = 0;
    ASSERT_TRUE(SvgDrawingSize(svg, &width, &height)) << file;
    ASSERT_TRUE(Image::SvgSize(svg, &rsvg_width, &rsvg_height)) << file;
    EXPECT_EQ(width, rsvg_width) << file;
    EXPECT_EQ(height, rsvg_height) << file;
    for (double scale : {1.0, 1.5, 2.0}) {
      // The own size, then a width with the height following its aspect.
      int target = scale == 1.0 ? 0 : static_cast<int>(std::lround(width * scale));
      auto ours = RenderSvgDrawing(svg, target, 0);
      auto theirs = Image::DecodeSvg(svg, target, 0);
      ASSERT_TRUE(ours) << file;
      ASSERT_TRUE(theirs) << file;
      ASSERT_EQ(ours->width(), theirs->width()) << file;
      ASSERT_EQ(ours->height(), theirs->height()) << file;
      EXPECT_LE(LargestDifference(*ours, *theirs), kTolerance) << file << " at " << scale;
    }
  }
}

}  // namespace
}  // namespace gfx
