/*
 * Tests the painting helpers: parsing colour text, gradient end points and fills, image painting
 * with fade, opacity, placement and shadow confinement, splitting of large resampled draws, and
 * the per-window typeface cache. The gradient helpers are tried on bare images and canvases. The
 * image and typeface tests build a window through the fixture first, because PaintSkiaImage and
 * GetTypeface take the window's paint manager. The table-driven tests loop over their cases and
 * clear the target image before each painting, so no pixel carries over between cases.
 */
#include "custom_control/skiapainter.h"

#include <gtest/gtest.h>

#include "custom_control/canvascache.h"
#include "custom_control/multithreadrender.h"
#include "customwindowtest.h"
#include "ui/uiutil.h"

namespace {

// A six-digit colour keeps a zero alpha unless a percentage follows it, while an eight-digit
// colour gives its alpha directly, even after leading spaces.
TEST(ColorSyntaxTest, PercentOpacityGivesTheAlpha) {
  struct Case {
    const char* text;
    gfx::Color expected;
  } cases[] = {
      {"#4650F0 90%", 0xE54650F0},  // 90 * 255 / 100 = 229
      {"#FFFFFF 10%", 0x19FFFFFF},  // 25
      {"#34D178 0%", 0x0034D178},   // transparent
      {"#4650F0", 0x004650F0},      // six digits without a percentage: no alpha
      {"  #FF202226", 0xFF202226},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::ParseColor(c.text), c.expected) << c.text;
}

// Angles start with 0deg pointing up and turn clockwise, so 90deg runs left to right. Both "ver"
// and the empty string run top to bottom, keywords match in any case as "HOR" shows, "leftbottom"
// runs from top right to bottom left and "rightbottom" from top left to bottom right.
TEST(GradientPointsTest, DirectionsGiveTheEndPoints) {
  const gfx::RectF rc(10, 20, 110, 70);  // 100 x 50
  struct Case {
    const char* direction;
    gfx::PointF start, end;
  } cases[] = {
      {"90deg", {10, 20}, {110, 20}},    // left to right
      {"0deg", {10, 70}, {10, 20}},      // bottom to top
      {"180deg", {110, 20}, {110, 70}},  // top to bottom
      {"270deg", {110, 70}, {10, 70}},   // right to left
      {"ver", {10, 20}, {10, 70}},          {"", {10, 20}, {10, 70}},
      {"HOR", {10, 20}, {110, 20}},         {"leftbottom", {110, 20}, {10, 70}},
      {"rightbottom", {10, 20}, {110, 70}},
  };
  for (const auto& c : cases) {
    gfx::PointF s, e;
    // The ASSERT stops the test at the first direction that fails to parse, before its points are
    // compared.
    ASSERT_TRUE(GradientPoints(c.direction, rc, &s, &e)) << c.direction;
    EXPECT_NEAR(s.x, c.start.x, 1e-3) << c.direction;
    EXPECT_NEAR(s.y, c.start.y, 1e-3) << c.direction;
    EXPECT_NEAR(e.x, c.end.x, 1e-3) << c.direction;
    EXPECT_NEAR(e.y, c.end.y, 1e-3) << c.direction;
  }
  gfx::PointF s, e;
  // A unit with no number in front of it is rejected.
  EXPECT_FALSE(GradientPoints("deg", rc, &s, &e));
  // 45 degrees over a square: corner to corner, length w sin + h cos.
  ASSERT_TRUE(GradientPoints("45deg", gfx::RectF(0, 0, 100, 100), &s, &e));
  EXPECT_NEAR(s.x, 0, 1e-3);
  EXPECT_NEAR(s.y, 100, 1e-3);
  EXPECT_NEAR(e.x, 100, 1e-3);
  EXPECT_NEAR(e.y, 0, 1e-3);
}

// Red to blue over a 100 x 100 image, sampled 5 pixels from each end of the direction.
TEST(PaintSkiaGradientTest, PixelsRunInTheDirection) {
  struct Case {
    const char* direction;
    gfx::Point red_end, blue_end;
  } cases[] = {
      {"90deg", {4, 50}, {95, 50}}, {"0deg", {50, 95}, {50, 4}},      {"ver", {50, 4}, {50, 95}},
      {"", {50, 4}, {50, 95}},      {"leftbottom", {95, 4}, {4, 95}},
  };
  // Each case paints on a fresh image and canvas, so the previous direction's fill cannot show
  // through.
  for (const auto& c : cases) {
    auto image = gfx::Image::Create(100, 100);
    gfx::Canvas canvas(image.get());
    // The empty last argument is an empty stop list, and opacity 1 leaves the colours' alpha as it
    // is.
    ASSERT_TRUE(PaintSkiaGradient(&canvas, {0xFFFF0000, 0xFF0000FF}, gfx::RectF(0, 0, 100, 100),
                                  c.direction, 1.f, {}));
    gfx::Color near_start = image->PixelAt(c.red_end.x, c.red_end.y);
    gfx::Color near_end = image->PixelAt(c.blue_end.x, c.blue_end.y);
    // The limits of 220 and 35 leave room for the blend five pixels in from each end, where the
    // colour is not yet pure.
    EXPECT_GT(gfx::ColorR(near_start), 220) << c.direction << " " << Describe(near_start);
    EXPECT_LT(gfx::ColorB(near_start), 35) << c.direction << " " << Describe(near_start);
    EXPECT_GT(gfx::ColorB(near_end), 220) << c.direction << " " << Describe(near_end);
    EXPECT_LT(gfx::ColorR(near_end), 35) << c.direction << " " << Describe(near_end);
  }
}

TEST(PaintSkiaGradientTest, OpacityTruncatesAndStopsAndMirrorApply) {
  // GradientAlpha truncates 0.5 * 255 = 127.5 to 127, while FadeAlpha gives 128 for the same
  // product; at full opacity the fade of 220 passes through unchanged.
  EXPECT_EQ(GradientAlpha(0.5f), 127);
  EXPECT_EQ(FadeAlpha(255, 0.5f), 128);
  EXPECT_EQ(FadeAlpha(220, 1.f), 220);

  auto image = gfx::Image::Create(100, 10);
  gfx::Canvas canvas(image.get());
  ASSERT_TRUE(PaintSkiaGradient(&canvas, {0xFFFFFFFF, 0xFFFFFFFF}, gfx::RectF(0, 0, 100, 10), "hor",
                                0.5f, {}));
  // The half-opaque white gradient carries GradientAlpha's truncated value, 127, and not 128.
  EXPECT_EQ(gfx::ColorA(image->PixelAt(50, 5)), 127);

  // Stops at 0 and 0.2: from a fifth of the way on the colour is the last one.
  image->Clear(0);
  // At x = 60 the pixel is well past the last stop at 0.2 (x = 20), so it is exactly blue.
  ASSERT_TRUE(PaintSkiaGradient(&canvas, {0xFFFF0000, 0xFF0000FF}, gfx::RectF(0, 0, 100, 10), "hor",
                                1.f, {0.f, 0.2f}));
  EXPECT_EQ(image->PixelAt(60, 5), 0xFF0000FFu);
  // Painting fails with a single colour, and also with a null canvas.
  EXPECT_FALSE(PaintSkiaGradient(&canvas, {0xFFFF0000}, gfx::RectF(0, 0, 100, 10), "hor", 1.f, {}));
  EXPECT_FALSE(PaintSkiaGradient(nullptr, {1, 2}, gfx::RectF(0, 0, 100, 10), "hor", 1.f, {}));
}

class PaintSkiaImageTest : public CustomWindowTest {};

TEST_F(PaintSkiaImageTest, FadeAndOpacityGiveTheAlpha) {
  // WriteImage writes a 20 by 20 white file that the descriptors name; Build then gives the
  // manager the paint calls need.
  WriteImage("white.png", 20, 20, 0xFFFFFFFF);
  Build(R"(<Control name="root"/>)", 100, 100);
  struct Case {
    const char* descriptor;
    float opacity;
    uint8_t alpha;
  } cases[] = {
      {"file='white.png'", 0.5f, 128},
      {"file='white.png' fade='220'", 1.f, 220},
      {"white.png", 1.f, 255},
  };
  for (const auto& c : cases) {
    manager_->GetOffscreenImage()->Clear(0);
    ImagePaintOptions options;
    options.opacity = c.opacity;
    // The rectangles are left, top, right, bottom: the image fills 10..50 inside a paint area
    // covering the whole window, so (30, 30) is inside and (5, 5) is outside. Half opacity on
    // white gives 128, fade='220' is used as given, and a bare file name is accepted as a
    // descriptor.
    ASSERT_TRUE(PaintSkiaImage(WindowCanvas(), manager_.get(), {10, 10, 50, 50}, {0, 0, 100, 100},
                               c.descriptor, options));
    EXPECT_EQ(Alpha(30, 30), c.alpha) << c.descriptor;
    EXPECT_EQ(Alpha(5, 5), 0) << c.descriptor;
  }
  // A file that cannot be loaded makes the call return false.
  EXPECT_FALSE(PaintSkiaImage(WindowCanvas(), manager_.get(), {10, 10, 50, 50}, {0, 0, 100, 100},
                              "file='missing.png'", {}));
}

TEST_F(PaintSkiaImageTest, DestSizeAlignAndShadowConfinement) {
  WriteImage("red.png", 10, 10, 0xFFFF0000);
  Build(R"(<Control name="root"/>)", 100, 100);
  gfx::Image* img = manager_->GetOffscreenImage();
  struct Case {
    const char* descriptor;
    gfx::Point inside, outside;
  } cases[] = {
      {"file='red.png' dest='10,10,20,20'", {35, 35}, {25, 25}},
      {"file='red.png' size='10,10' align='right|bottom'", {75, 75}, {65, 65}},
      {"file='red.png' size='10,10' align='center|vcenter'", {45, 45}, {35, 35}},
      {"file='red.png' size='10,10' align='left|top' padding='5,5,0,0'", {30, 30}, {24, 24}},
  };
  // The control spans 20..80. dest 10,10,20,20 puts the image at 30..40. A 10 by 10 image aligned
  // right and bottom sits at 70..80, centred it sits at 45..55, and with left, top and a padding
  // of 5 it sits at 25..35. The inside and outside probes straddle each of these edges.
  for (const auto& c : cases) {
    img->Clear(0);
    ASSERT_TRUE(PaintSkiaImage(WindowCanvas(), manager_.get(), {20, 20, 80, 80}, {0, 0, 100, 100},
                               c.descriptor, {}));
    EXPECT_EQ(img->PixelAt(c.inside.x, c.inside.y), 0xFFFF0000u) << c.descriptor;
    EXPECT_EQ(img->PixelAt(c.outside.x, c.outside.y), 0u) << c.descriptor;
  }
  // A shadowed control's image stays inside the control even where the paint area is larger;
  // a paint area that misses the control paints nothing.
  img->Clear(0);
  ImagePaintOptions shadowed;
  // With a shadow, a paint area of 50..90 misses the control at 20..40, so nothing is painted.
  // With the whole window as paint area the image is still kept to 20..40, leaving (45, 45) empty.
  shadowed.shadow_size = 4;
  EXPECT_FALSE(PaintSkiaImage(WindowCanvas(), manager_.get(), {20, 20, 40, 40}, {50, 50, 90, 90},
                              "red.png", shadowed));
  EXPECT_TRUE(PaintSkiaImage(WindowCanvas(), manager_.get(), {20, 20, 40, 40}, {0, 0, 100, 100},
                             "red.png", shadowed));
  EXPECT_EQ(img->PixelAt(30, 30), 0xFFFF0000u);
  EXPECT_EQ(img->PixelAt(45, 45), 0u);
}

// Split only where the drawing layer draws faster in parallel (Cairo, not Direct2D).
TEST_F(PaintSkiaImageTest, LargeResampledImagesAreSplitUnlessNinePatched) {
  // splits is false where the canvas does not draw faster in parallel, and then no case may add to
  // the split count.
  const bool splits = gfx::Canvas::DrawsFasterInParallel();
  WriteImage("big.png", 2001, 2000, 0xFF00FF00);
  WriteImage("small.png", 400, 400, 0xFF00FF00);
  Build(R"(<Control name="root"/>)", 400, 400);
  MultiThreadRender* render = MultiThreadRender::GetInstance();
  struct Case {
    gfx::Rect dest;
    const char* descriptor;
    bool split;
  } cases[] = {
      {{0, 0, 300, 100}, "big.png", true},
      {{0, 0, 151, 20}, "big.png", true},
      {{0, 0, 300, 300}, "file='big.png' corner='4,4,4,4'", false},
      {{0, 0, 300, 300}, "small.png", false},
  };
  for (const auto& c : cases) {
    manager_->GetOffscreenImage()->Clear(0);
    // The difference in split_draw_count counts only the splits made by this one paint call.
    size_t before = render->split_draw_count();
    ASSERT_TRUE(
        PaintSkiaImage(WindowCanvas(), manager_.get(), c.dest, {0, 0, 400, 400}, c.descriptor, {}));
    EXPECT_EQ(render->split_draw_count() - before, c.split && splits ? 1u : 0u) << c.descriptor;
    // Every quarter is drawn.
    for (gfx::Point p :
         {gfx::Point{c.dest.left + 2, c.dest.top + 2}, gfx::Point{c.dest.right - 2, c.dest.top + 2},
          gfx::Point{c.dest.left + 2, c.dest.bottom - 2},
          gfx::Point{c.dest.right - 2, c.dest.bottom - 2}})
      EXPECT_EQ(Pixel(p.x, p.y), 0xFF00FF00u) << c.dest.width() << " at " << p.x << "," << p.y;
  }
}

TEST_F(PaintSkiaImageTest, TypefaceIsKeyedByWindowAndFace) {
  Build(R"(<Font id="1" name="Arial" size="12"/><Font id="2" name="Arial" size="14" bold="true"/>)"
        R"(<Font id="3" name="Liberation Serif" size="12" italic="true"/><Control/>)",
        100, 100);
  CanvasCache* cache = CanvasCache::GetInstance();
  // Fonts 1 and 2 share the family Arial. The cache hands back the very pointer it made for font 1
  // when font 2 is asked for, so the comparison is by identity.
  auto plain = cache->GetTypeface(manager_.get(), 1);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->family, "Arial");
  EXPECT_FALSE(plain->bold);
  EXPECT_EQ(cache->GetTypeface(manager_.get(), 2), plain);  // same face: the first one made
  auto serif = cache->GetTypeface(manager_.get(), 3);
  ASSERT_TRUE(serif);
  EXPECT_TRUE(serif->italic);
}

}  // namespace
