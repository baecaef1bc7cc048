#include "gfx/text.h"

#include <gtest/gtest.h>

#include <algorithm>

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

// A character outside the Basic Multilingual Plane: four UTF-8 bytes, a UTF-16 surrogate pair
// on Windows. Carets and hits land before or after it, never inside.
TEST(TextTest, CaretNeverSplitsACharacterOfFourBytes) {
  TextLayout t(
      "a\xF0\x9F\x98\x80"
      "b",
      Font{"Arial", 14});  // "a", U+1F600, "b"
  EXPECT_EQ(t.NextIndex(1), 5u);
  EXPECT_EQ(t.PrevIndex(5), 1u);
  EXPECT_EQ(t.PrevIndex(3), 1u);
  EXPECT_LT(t.XForIndex(1), t.XForIndex(5));
  EXPECT_LT(t.XForIndex(5), t.XForIndex(6));
  for (float x = 0; x < t.width() + 5; x += 0.5f) {
    size_t i = t.IndexForX(x);
    EXPECT_TRUE(i == 0 || i == 1 || i == 5 || i == 6) << x << " gave " << i;
  }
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

// "Arial" is drawn with Arial's own metrics on both systems: Liberation Sans stands in where Arial
// is missing (fontconfig on Linux, the family fallback on Windows), and the two share every
// advance width. The expected widths are sums of the advances in Liberation Sans's hmtx table
// (2048 units an em); kerning and rounding may move a measured width by a little.
TEST(TextTest, ArialMeasuresAsItsAdvanceWidths) {
  struct Case {
    const char* text;
    int advance_units;
  } cases[] = {
      {"Hello world", 10130},
      {"Server Configuration Panel", 24590},
      {"WRENFIELD 0123456789", 24020},
  };
  for (int size : {12, 14, 18, 24}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.text << " at " << size << " px");
      Font font{"Arial", size};
      float expected = c.advance_units * size / 2048.f;
      TextLayout layout(c.text, font);
      EXPECT_NEAR(layout.width(), expected, 1.5);
      EXPECT_NEAR(MeasureText(c.text, font).cx, expected, 1.5);
      // Drawn, the ink ends near the measured width.
      auto image = Image::Create(static_cast<int>(expected) + 20, size * 2);
      Canvas canvas(image.get());
      Paint paint;
      canvas.DrawTextLayout(layout, 0, 0, paint);
      int right = 0;
      for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
          if (ColorA(image->PixelAt(x, y)))
            right = std::max(right, x + 1);
      EXPECT_NEAR(right, layout.width(), 2 + size / 8.0);
    }
  }
}

TEST(TextTest, FontMetricsArePositive) {
  FontMetrics m = GetFontMetrics(Font{"Arial", 12});
  EXPECT_GT(m.ascent, 8);
  EXPECT_GT(m.height, 12);
}

}  // namespace
}  // namespace gfx
