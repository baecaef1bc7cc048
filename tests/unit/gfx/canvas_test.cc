/*
 * Draws with Canvas into a 100 x 100 Image that the fixture makes anew for each test, then reads
 * results back with PixelAt and the ColorA, ColorR and ColorB channel helpers. Each test builds
 * Paint values (solid colour, paint alpha, antialiasing, stroke and dash, gradient shaders, blur
 * masks) and sends them through the one canvas. Clip and matrix changes are pushed with Save and
 * popped with Restore or RestoreToCount before later draws rely on an unclipped, untransformed
 * canvas. A pixel read as 0 counts as untouched, so every check assumes a new or cleared image is
 * all zero.
 */
#include "gfx/canvas.h"

#include <gtest/gtest.h>

namespace gfx {
namespace {

class CanvasTest : public ::testing::Test {
 protected:
  // Runs before every TEST_F, so no test sees another's pixels or canvas state.
  void SetUp() override {
    image_ = Image::Create(100, 100);
    canvas_ = std::make_unique<Canvas>(image_.get());
  }
  // Sets only the colour and leaves every other Paint field at its default, which the tests rely
  // on: antialiasing, for one, is on unless turned off.
  Paint Solid(Color c) {
    Paint p;
    p.color = c;
    return p;
  }
  // Declared before canvas_, so it is destroyed after it; the canvas holds only the raw pointer
  // from image_.get() and must not outlive the image.
  std::shared_ptr<Image> image_;
  std::unique_ptr<Canvas> canvas_;
};

TEST_F(CanvasTest, FillsRectWithColourAndAlpha) {
  // Rectangles read as left, top, right, bottom, so (20, 20) is inside this one and (5, 5) is
  // outside every shape drawn here.
  canvas_->DrawRect({10, 10, 50, 50}, Solid(0xffff0000));
  // Half alpha carried in the colour itself; faded below gets it from Paint::alpha on an opaque
  // colour instead, and both should land near 0x80.
  Paint half = Solid(0x800000ff);
  canvas_->DrawRect({60, 60, 90, 90}, half);
  Paint faded = Solid(0xff00ff00);
  faded.alpha = 128;
  canvas_->DrawRect({0, 60, 30, 90}, faded);
  EXPECT_EQ(image_->PixelAt(20, 20), 0xffff0000u);
  EXPECT_EQ(image_->PixelAt(5, 5), 0u);
  // Blue reads back as a full 0xff beside an alpha of 0x80, so PixelAt gives the colour
  // unpremultiplied.
  EXPECT_EQ(ColorA(image_->PixelAt(70, 70)), 0x80);
  EXPECT_EQ(ColorB(image_->PixelAt(70, 70)), 0xff);
  // 255 scaled by a paint alpha of 128 rounds to 127 or 128, hence the tolerance of 1.
  EXPECT_NEAR(ColorA(image_->PixelAt(10, 70)), 128, 1);
}

TEST_F(CanvasTest, RoundedRectLeavesCornersEmptyAndPerCornerRadii) {
  Path p;
  // The radii go top-left, top-right, bottom-right, bottom-left, as the four corner checks below
  // show.
  p.AddRoundRect({0, 0, 100, 100}, {20, 0, 20, 0});
  canvas_->DrawPath(p, Solid(0xffffffff));
  EXPECT_EQ(image_->PixelAt(1, 1), 0u);            // top-left rounded
  EXPECT_EQ(image_->PixelAt(98, 1), 0xffffffffu);  // top-right square
  EXPECT_EQ(image_->PixelAt(98, 98), 0u);          // bottom-right rounded
  EXPECT_EQ(image_->PixelAt(1, 98), 0xffffffffu);  // bottom-left square
  EXPECT_EQ(image_->PixelAt(50, 50), 0xffffffffu);
}

TEST_F(CanvasTest, AntialiasingGivesPartialEdgeOnlyWhenAsked) {
  Paint aa = Solid(0xff000000);
  // The left edge at 10.5 covers half of column 10, so with the default antialiasing that pixel
  // must be partly filled.
  canvas_->DrawRect({10.5f, 10, 20, 20}, aa);
  EXPECT_GT(ColorA(image_->PixelAt(10, 15)), 0);
  EXPECT_LT(ColorA(image_->PixelAt(10, 15)), 255);
  // Wipes the rectangle so the circle is checked alone.
  image_->Clear();
  Paint hard = aa;
  hard.antialias = false;
  // A radius of 20.3 puts the edge inside pixels, so any partial alpha along row 50 would come
  // from antialiasing that should be off.
  canvas_->DrawCircle(50, 50, 20.3f, hard);
  for (int x = 25; x < 75; ++x) {
    uint8_t a = ColorA(image_->PixelAt(x, 50));
    EXPECT_TRUE(a == 0 || a == 255) << x;
  }
}

TEST_F(CanvasTest, ClipIntersectAndDifferenceWithSaveRestore) {
  // Save returns the count from before it pushes, 1 on a new canvas, so restoring to that count
  // undoes this Save and everything after it.
  int count = canvas_->Save();
  EXPECT_EQ(count, 1);
  canvas_->ClipRect({0, 0, 50, 100});
  Path hole;
  hole.AddRect({10, 10, 20, 20});
  // Cuts the hole out of the left-half clip, leaving the pixels drawable only where x is below 50
  // and outside 10..20 on both axes.
  canvas_->ClipPath(hole, ClipOp::kDifference, false);
  canvas_->DrawRect({0, 0, 100, 100}, Solid(0xff112233));
  canvas_->RestoreToCount(count);
  EXPECT_EQ(canvas_->GetSaveCount(), 1);
  EXPECT_EQ(image_->PixelAt(5, 5), 0xff112233u);
  EXPECT_EQ(image_->PixelAt(15, 15), 0u);  // the hole
  EXPECT_EQ(image_->PixelAt(60, 5), 0u);   // outside the clip
  // Column 65 lay outside the clip, so it can be painted only if RestoreToCount really dropped the
  // clip.
  canvas_->DrawRect({60, 0, 70, 10}, Solid(0xff112233));
  EXPECT_EQ(image_->PixelAt(65, 5), 0xff112233u);  // clip gone after restore
}

TEST_F(CanvasTest, StrokeWithWidthAndDash) {
  Paint s = Solid(0xff000000);
  s.style = Paint::Style::kStroke;
  s.stroke_width = 2;
  s.antialias = false;
  s.dash_intervals = {5, 5};
  // A width of 2 covers y from 49 to 51; the 5-on, 5-off dash starting at x 0 puts x 2 in a dash,
  // x 7 in a gap and x 12 in the next dash, while y 45 lies outside the stroke.
  canvas_->DrawLine({0, 50}, {100, 50}, s);
  EXPECT_EQ(ColorA(image_->PixelAt(2, 50)), 255);
  EXPECT_EQ(ColorA(image_->PixelAt(7, 50)), 0);
  EXPECT_EQ(ColorA(image_->PixelAt(12, 50)), 255);
  EXPECT_EQ(ColorA(image_->PixelAt(2, 45)), 0);
}

TEST_F(CanvasTest, LinearGradientRunsBetweenPointsAndMirrors) {
  Paint g;
  // The gradient runs from x 0 to x 50 with no positions; mirroring makes x 99 about 1.98 spans
  // along, which reflects back to about 0.02, almost the first colour.
  g.shader = LinearGradient{{0, 0}, {50, 0}, {0xffff0000, 0xff0000ff}, {}, TileMode::kMirror};
  canvas_->DrawRect({0, 0, 100, 10}, g);
  Color left = image_->PixelAt(0, 5), mid = image_->PixelAt(49, 5),
        mirrored = image_->PixelAt(99, 5);
  EXPECT_GT(ColorR(left), 240);
  EXPECT_GT(ColorB(mid), 240);
  EXPECT_GT(ColorR(mirrored), 240);  // mirrored back to the first colour
  // Stops at positions: the first colour holds up to 0.5.
  image_->Clear();
  // Two red stops at 0 and 0.5 hold pure red up to x 50, so x 40 at 0.4 is exactly red, and x 99
  // at about 0.99 is nearly blue.
  g.shader = LinearGradient{{0, 0}, {100, 0}, {0xffff0000, 0xffff0000, 0xff0000ff}, {0, 0.5f, 1}};
  canvas_->DrawRect({0, 0, 100, 10}, g);
  EXPECT_EQ(image_->PixelAt(40, 5), 0xffff0000u);
  EXPECT_GT(ColorB(image_->PixelAt(99, 5)), 240);
}

TEST_F(CanvasTest, BlurMaskNormalAndOuter) {
  Paint p = Solid(0xff000000);
  // A normal blur softens both sides of the edge at x 30: column 27 outside gains alpha, column 31
  // inside loses some, and the centre stays nearly opaque.
  p.blur_mask = BlurMask{BlurStyle::kNormal, 4};
  canvas_->DrawRect({30, 30, 70, 70}, p);
  EXPECT_GT(ColorA(image_->PixelAt(27, 50)), 0);    // spread outside
  EXPECT_LT(ColorA(image_->PixelAt(31, 50)), 255);  // soft inside the edge
  EXPECT_GT(ColorA(image_->PixelAt(50, 50)), 250);
  image_->Clear();
  // The outer style keeps only what spreads outside the shape, so its inside stays empty.
  p.blur_mask = BlurMask{BlurStyle::kOuter, 4};
  canvas_->DrawRect({30, 30, 70, 70}, p);
  EXPECT_GT(ColorA(image_->PixelAt(27, 50)), 0);
  EXPECT_EQ(ColorA(image_->PixelAt(50, 50)), 0);  // nothing inside
}

TEST_F(CanvasTest, DrawImageRectScalesWithAlphaAndBlur) {
  auto src = Image::Create(10, 10);
  src->Clear(0xff00ff00);
  Paint p;
  p.alpha = 128;
  // The 10 x 10 source is scaled four times to fill x and y 0..40, so (39, 39) is the last covered
  // pixel and (41, 41) lies beyond the destination.
  canvas_->DrawImageRect(*src, {0, 0, 10, 10}, {0, 0, 40, 40}, p);
  EXPECT_NEAR(ColorA(image_->PixelAt(39, 39)), 128, 1);
  EXPECT_EQ(image_->PixelAt(41, 41), 0u);
  image_->Clear();
  Paint b;
  // With a blur the picture leaks past its destination's left edge at x 40 to column 38, and the
  // edge pixel itself is no longer opaque.
  b.image_blur = ImageBlur{3, 3};
  canvas_->DrawImageRect(*src, {0, 0, 10, 10}, {40, 40, 60, 60}, b);
  EXPECT_GT(ColorA(image_->PixelAt(38, 50)), 0);  // blurred past the destination
  EXPECT_LT(ColorA(image_->PixelAt(40, 50)), 255);
}

TEST_F(CanvasTest, NinePatchKeepsCorners) {
  auto src = Image::Create(9, 9);
  src->Clear(0xff0000ff);
  // A second canvas draws the red 3 x 3 centre into the source before it is used as a nine-patch.
  Canvas sc(src.get());
  Paint red;
  red.color = 0xffff0000;
  sc.DrawRect({3, 3, 6, 6}, red);
  // The corners of width 3 keep their size, and the centre stretches from 3..6 to 3..87, so (45,
  // 45) and (20, 20) are red, the corners blue, and (45, 1) takes the top border stretched across.
  canvas_->DrawImageNine(*src, {3, 3, 6, 6}, {0, 0, 90, 90});
  EXPECT_EQ(image_->PixelAt(1, 1), 0xff0000ffu);
  EXPECT_EQ(image_->PixelAt(88, 88), 0xff0000ffu);
  EXPECT_EQ(image_->PixelAt(45, 45), 0xffff0000u);
  EXPECT_EQ(image_->PixelAt(20, 20), 0xffff0000u);
  EXPECT_EQ(image_->PixelAt(45, 1), 0xff0000ffu);  // the top edge stretches the blue border
}

TEST_F(CanvasTest, MatrixTranslatesAndRestores) {
  canvas_->Save();
  canvas_->Translate(50, 50);
  EXPECT_FALSE(canvas_->GetMatrix().HasRotationOrSkew());
  canvas_->DrawRect({0, 0, 10, 10}, Solid(0xff000000));
  // Rotating after the draw changes only the matrix, not pixels already drawn, and Restore must
  // then drop both the rotation and the translation.
  canvas_->Rotate(45);
  EXPECT_TRUE(canvas_->GetMatrix().HasRotationOrSkew());
  canvas_->Restore();
  EXPECT_EQ(canvas_->GetMatrix(), Matrix{});
  // The rectangle drawn at 0..10 lands at 50..60 through the translation, so (55, 55) is filled
  // and (5, 5) is not.
  EXPECT_EQ(ColorA(image_->PixelAt(55, 55)), 255);
  EXPECT_EQ(ColorA(image_->PixelAt(5, 5)), 0);
}

}  // namespace
}  // namespace gfx
