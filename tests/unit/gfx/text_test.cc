#include "gfx/text.h"

#include <gtest/gtest.h>

#include "gfx/canvas.h"

namespace gfx {
namespace {

TEST(TextTest, MeasureGrowsWithSizeAndText) {
  Font f{"Arial", 12};
  SizeF a = MeasureText("Hello", f);
  SizeF b = MeasureText("Hello world", f);
  f.size = 24;
  SizeF c = MeasureText("Hello", f);
  EXPECT_GT(a.cx, 10);
  EXPECT_GT(b.cx, a.cx);
  EXPECT_NEAR(c.cx, 2 * a.cx, 2);
  EXPECT_GT(c.cy, a.cy);
  Font bold{"Arial", 12, true};
  EXPECT_GT(MeasureText("Hello", bold).cx, a.cx);
}

TEST(TextTest, WordBreakMakesLines) {
  Font f{"Arial", 14};
  TextLayout one("one two three four five six", f);
  TextLayout wrapped("one two three four five six", f, 60, true);
  EXPECT_EQ(one.line_count(), 1);
  EXPECT_GT(wrapped.line_count(), 2);
  EXPECT_LE(wrapped.width(), 60);
  TextLayout cut("a very long line of text that will not fit", f, 80, false, true);
  EXPECT_TRUE(cut.is_ellipsized());
  EXPECT_LE(cut.width(), 80);
}

TEST(TextTest, CaretPositionsAndHitTesting) {
  Font f{"Arial", 14};
  TextLayout t("ab\xC3\xA9z", f);  // "abéz": é takes two bytes
  EXPECT_EQ(t.XForIndex(0), 0);
  EXPECT_LT(t.XForIndex(1), t.XForIndex(2));
  EXPECT_EQ(t.NextIndex(2), 4u);
  EXPECT_EQ(t.PrevIndex(4), 2u);
  EXPECT_NEAR(t.XForIndex(5), t.width(), 0.5);
  EXPECT_EQ(t.IndexForX(-5), 0u);
  EXPECT_EQ(t.IndexForX(1000), 5u);
  EXPECT_EQ(t.IndexForX(t.XForIndex(2) + 0.5f), 2u);
}

TEST(TextTest, DrawTextPutsInkInsideBoxOnly) {
  auto image = Image::Create(120, 40);
  Canvas canvas(image.get());
  Paint p;
  p.color = 0xffffffff;
  canvas.DrawText("Mmmmmmmmmmmmmmmmmmmmmmmmmm", {10, 10, 60, 30}, Font{"Arial", 14}, p,
                  text_format::kSingleLine | text_format::kVCenter);
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      bool in = x >= 10 && x < 60 && y >= 10 && y < 30;
      if (in && ColorA(image->PixelAt(x, y)))
        ++inside;
      if (!in && ColorA(image->PixelAt(x, y)))
        ++outside;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

TEST(TextTest, FontMetricsArePositive) {
  FontMetrics m = GetFontMetrics(Font{"Arial", 12});
  EXPECT_GT(m.ascent, 8);
  EXPECT_GT(m.height, 12);
}

}  // namespace
}  // namespace gfx
