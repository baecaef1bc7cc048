/*
 * Tests the rounded button and the text painter it can draw with. The button fills a rounded shape
 * from a colour list chosen by its state: one colour gives a flat fill, and two or three give a
 * gradient. When rounded, it strokes a fractional border. It also parses switches and sizes from
 * attributes. PaintSkiaText takes a request of canvas, font id, rectangle, text and format flags,
 * and returns the rectangle the text covers. The tests check prefix underlines, ellipsis, line
 * breaking and alignment through that rectangle and through painted pixels, and check size
 * estimation from measured text, padding and font height.
 */
#include "custom_control/roundbutton.h"

#include <gtest/gtest.h>

#include <cmath>

#include "custom_control/observable_util.h"
#include "customwindowtest.h"

namespace {

using namespace gfx::text_format;

class RoundButtonTest : public CustomWindowTest {};

TEST_F(RoundButtonTest, CapsuleTurnsToItsHotColourUnderHover) {
  Build(R"(<HorizontalLayout><RoundButton name="b" width="120" height="40" bkcolor="#FF34D178")"
        R"( hotbkcolor="#FF34D198" roundcorner="32"/><Control/></HorizontalLayout>)",
        200, 40);
  // A 32 radius is more than half the 40-pixel height, so both ends are fully round and the far
  // corners (1,1) and (118,38) stay transparent.
  EXPECT_EQ(Pixel(60, 20), 0xFF34D178u);
  EXPECT_EQ(Alpha(1, 1), 0);  // the capsule's rounded end
  EXPECT_EQ(Alpha(118, 38), 0);
  // The pointer over the button makes it hot, and Render paints it in the hot colour.
  host_->MoveTo(60, 20);
  Render();
  EXPECT_EQ(Pixel(60, 20), 0xFF34D198u);
  // Moving to x=180, over the trailing Control, restores the plain colour.
  host_->MoveTo(180, 20);
  Render();
  EXPECT_EQ(Pixel(60, 20), 0xFF34D178u);
  // It is observed as a button.
  EXPECT_TRUE(GetObservableButton(Find("b")));
}

TEST_F(RoundButtonTest, StateColourLists) {
  CRoundButtonUI b;
  b.SetAttribute("bkcolor", "#FF000001");
  b.SetAttribute("hotbkcolor", "#FF000002");
  b.SetAttribute("hotbkcolor2", "#FF000003");
  // A state with a single colour reports it alone, which means a flat fill.
  EXPECT_EQ(b.BackgroundColors(), (std::vector<gfx::Color>{0xFF000001}));  // flat
  b.SetButtonState(ui::UISTATE_HOT);
  // The hot state lists hotbkcolor then hotbkcolor2, and hotbkcolor3 becomes a third stop once
  // set.
  EXPECT_EQ(b.BackgroundColors(), (std::vector<gfx::Color>{0xFF000002, 0xFF000003}));
  b.SetAttribute("hotbkcolor3", "#FF000004");
  EXPECT_EQ(b.BackgroundColors(), (std::vector<gfx::Color>{0xFF000002, 0xFF000003, 0xFF000004}));
  b.SetButtonState(ui::UISTATE_PUSHED);  // no pushed colours: the plain one
  EXPECT_EQ(b.BackgroundColors(), (std::vector<gfx::Color>{0xFF000001}));
}

TEST_F(RoundButtonTest, HotGradientRunsFromTheHotColour) {
  Build(
      R"(<HorizontalLayout><RoundButton width="100" height="40" bkcolor="#FF000000")"
      R"( hotbkcolor="#FFFF0000" hotbkcolor2="#FF0000FF" gradient="hor"/><Control/></HorizontalLayout>)",
      200, 40);
  // In the hot state the gradient runs from hotbkcolor at the left to hotbkcolor2 at the right,
  // and the black bkcolor takes no part.
  host_->MoveTo(50, 20);
  Render();
  EXPECT_GT(gfx::ColorR(Pixel(3, 20)), 230);
  EXPECT_GT(gfx::ColorB(Pixel(96, 20)), 230);
}

TEST_F(RoundButtonTest, FractionalBorderOnlyWhenRounded) {
  struct Case {
    const char* extra;
    int row1_min, row1_max;
  } cases[] = {
      {"", 0, 0},                        // the toolkit's one-pixel integer border
      {R"( roundcorner="4")", 20, 110},  // 1.2 wide, inset 0.6: a fifth of the second row
  };
  // A 1.2 border stroked from inset 0.6 spans 0 to 1.2, so row 1 gets 0.2 of a pixel, about 51 of
  // 255, which falls within 20 to 110. Without a radius the integer border leaves row 1 at exactly
  // 0.
  for (const auto& c : cases) {
    Build(std::string(R"(<RoundButton bordersize="1.2" bordercolor="#FF000000")") + c.extra + "/>",
          100, 40);
    // Row 0 at x=50 is fully covered in both cases.
    EXPECT_EQ(Alpha(50, 0), 255) << c.extra;
    EXPECT_GE(Alpha(50, 1), c.row1_min) << c.extra;
    EXPECT_LE(Alpha(50, 1), c.row1_max) << c.extra;
  }
}

TEST_F(RoundButtonTest, SwitchAttributesAndTheirCase) {
  struct Case {
    const char* name;
    const char* value;
    bool skia_text;
  } cases[] = {
      {"skiatext", "true", true},
      {"skiatext", "True", false},
      {"SKIATEXT", "true", true},
      {"dont_reverse_image_when_rtl", "True", false},
  };
  // Attribute names match regardless of case, but only the lowercase value "true" switches skia
  // text on. An unrelated switch leaves it off.
  for (const auto& c : cases) {
    CRoundButtonUI b;
    b.SetAttribute(c.name, c.value);
    EXPECT_EQ(b.skia_text(), c.skia_text) << c.name << "=" << c.value;
  }
  CRoundButtonUI b;
  EXPECT_EQ(b.text_font_size(), 12);
  // TextFont also matches regardless of case and replaces the default font size of 12.
  b.SetAttribute("TextFont", "16");
  b.SetAttribute("bordersize", "1.5");
  EXPECT_EQ(b.text_font_size(), 16);
  EXPECT_EQ(b.border_width(), 1.5f);
  EXPECT_EQ(b.GetBorderSize(), 1);  // the toolkit keeps its own integer width
}

TEST_F(RoundButtonTest, OpacityNameIgnoresCase) {
  for (const char* name : {"opacity", "Opacity", "OPACITY"}) {
    Build(std::string(R"(<RoundButton bkcolor="#FF202226" )") + name + R"(="0.5"/>)", 100, 40);
    // An opacity of 0.5 on an opaque fill gives 127.5, which is painted as alpha 128.
    EXPECT_EQ(Alpha(50, 20), 128) << name;
  }
}

// Multi-line text sets the height only with "autocalcheight"; otherwise the layout's share does.
TEST_F(RoundButtonTest, MultiLineHeightFollowsTheTextOnlyWithAutoCalcHeight) {
  struct Case {
    const char* extra;
    bool measured;
  } cases[] = {{"", false}, {R"( autocalcheight="true")", true}};
  for (const auto& c : cases) {
    Build(std::string(R"(<Font id="1" name="Arial" size="14" default="true"/><VerticalLayout>)"
                      R"(<RoundButton name="b" skiatext="true" multiline="true" width="60")"
                      R"( text="one two three four five six" resourcetext="false")") +
              c.extra + R"(/><Control/></VerticalLayout>)",
          200, 200);
    // The width comes from the width attribute. With autocalcheight, six words in 60 pixels need
    // at least three 14-pixel lines; without it the estimated height is 0.
    ui::Size size = Find<CRoundButtonUI>("b")->EstimateSize({200, 200});
    EXPECT_EQ(size.cx, 60) << c.extra;
    if (c.measured)
      EXPECT_GE(size.cy, 3 * 14) << c.extra;
    else
      EXPECT_EQ(size.cy, 0) << c.extra;
  }
}

// Painted pixels in a row between two x positions.
int PaintedIn(const gfx::Image* img, int y, int x0, int x1) {
  // Counts pixels on row y in [x0, x1) with alpha above 100, ignoring faint anti-aliased fringes.
  int n = 0;
  for (int x = x0; x < x1; ++x)
    n += gfx::ColorA(img->PixelAt(x, y)) > 100;
  return n;
}

TEST_F(RoundButtonTest, TextPainterPrefixAndUnderline) {
  Build(R"(<Font id="1" name="Arial" size="20"/><Control/>)", 300, 60);
  gfx::Font font = manager_->GetFont(1);
  gfx::TextLayout plain("Hi", font);
  // The underline sits on the pixel row after the baseline, rounded to a whole pixel.
  const int baseline = static_cast<int>(std::lround(plain.baseline()));

  SkiaTextRequest r;
  r.canvas = &WindowCanvas();
  r.font_id = 1;
  r.rect = {10, 10, 290, 50};
  r.text = "&Hi";
  r.format = kSingleLine | kCalcRect;
  // With prefix handling, "&" is not measured, so "&Hi" measures like "Hi" within a pixel. With
  // kNoPrefix the ampersand is measured too, adding more than 5 pixels.
  EXPECT_NEAR(PaintSkiaText(manager_.get(), r).width(), plain.width(), 1.0);
  r.format = kSingleLine | kNoPrefix | kCalcRect;
  EXPECT_GT(PaintSkiaText(manager_.get(), r).width(), plain.width() + 5);

  struct Case {
    unsigned format;
    bool underlined;
  } cases[] = {{kSingleLine, true}, {kSingleLine | kNoPrefix, false}};
  for (const auto& c : cases) {
    // Clearing the off-screen image before each case keeps earlier pixels out of the count.
    manager_->GetOffscreenImage()->Clear(0);
    r.format = c.format;
    PaintSkiaText(manager_.get(), r);
    // The rectangle starts at y=10, so the underline row is 10 + baseline + 1.
    int row = 10 + baseline + 1;
    // h_right is where the H ends. More than h_right - 14 painted pixels between x=10 and h_right
    // means all but four pixels under the H are covered, which only an underline gives.
    int h_right = 10 + static_cast<int>(plain.XForIndex(1));
    // The line sits under the first letter only (the "&" is drawn, not underlined, otherwise).
    EXPECT_EQ(PaintedIn(manager_->GetOffscreenImage(), row, 10, h_right) > h_right - 14,
              c.underlined)
        << c.format;
  }
}

TEST_F(RoundButtonTest, TextPainterEllipsisAlignmentAndLines) {
  Build(R"(<Font id="1" name="Arial" size="14"/><Control/>)", 300, 200);
  SkiaTextRequest r;
  r.canvas = &WindowCanvas();
  r.font_id = 1;
  r.text = "A rather long line of text that does not fit";
  r.rect = {10, 10, 110, 40};
  r.format = kSingleLine | kEndEllipsis;
  gfx::Rect covered = PaintSkiaText(manager_.get(), r);
  // With the ellipsis, the covered rectangle stays within the 110 right edge while still using
  // more than 60 of the 100 pixels.
  EXPECT_LE(covered.right, 110);
  EXPECT_GT(covered.width(), 60);
  // Ends in "...": three dots in the last few pixels before the cut, on the pixel row above the
  // baseline (rounded to a whole pixel).
  const int dots_row =
      10 + static_cast<int>(std::lround(gfx::TextLayout("A", manager_->GetFont(1)).baseline())) - 1;
  // More than one painted pixel in the last 14 pixels of that row finds the dots.
  EXPECT_GT(PaintedIn(manager_->GetOffscreenImage(), dots_row, covered.right - 14, covered.right),
            1);

  // Without the ellipsis the text is cut by the rectangle.
  r.format = kSingleLine | kCalcRect;
  // Measured without the ellipsis, the full line's right edge goes past 110.
  EXPECT_GT(PaintSkiaText(manager_.get(), r).right, 110);

  // Character-wise breaking into lines; measuring gives their height.
  r.format = kCalcRect;
  r.rect = {0, 0, 100, 0};
  // A 100-wide rectangle with no height is measured by breaking the long line, which needs at
  // least three 14-pixel lines.
  gfx::Rect lines = PaintSkiaText(manager_.get(), r);
  EXPECT_LE(lines.width(), 100);
  EXPECT_GE(lines.height(), 3 * 14);
  // Both "\r\n" and "\n" end a line, giving three lines.
  r.text = "one\r\ntwo\nthree";
  r.rect = {0, 0, 0, 0};  // measuring without a width: 10000
  gfx::Rect three = PaintSkiaText(manager_.get(), r);
  // Each line takes the font height rounded up, so three lines measure three times that height
  // within a pixel.
  float lh = std::ceil(gfx::GetFontMetrics(manager_->GetFont(1)).height);
  EXPECT_NEAR(three.height(), 3 * lh, 1);

  // Alignment of a single line.
  r.text = "mid";
  r.rect = {0, 0, 200, 30};
  r.format = kSingleLine | kCenter | kCalcRect;
  gfx::Rect centred = PaintSkiaText(manager_.get(), r);
  // Centred text leaves equal margins: its left edge equals the gap from its right edge to 200.
  EXPECT_NEAR(centred.left, 200 - centred.right, 1);
  r.format = kSingleLine | kRight | kCalcRect;
  // Right alignment puts the covered right edge exactly on 200.
  EXPECT_EQ(PaintSkiaText(manager_.get(), r).right, 200);
}

TEST_F(RoundButtonTest, SkiaTextSizeEstimation) {
  Build(
      R"(<Font id="1" name="Arial" size="14" default="true"/><HorizontalLayout>)"
      R"(<RoundButton name="b" skiatext="true" autocalcwidth="true" textpadding="5,0,7,0")"
      R"( text="Sign in" resourcetext="false" align="left" textcolor="#FF000000"/><Control/></HorizontalLayout>)",
      300, 60);
  auto* b = Find<CRoundButtonUI>("b");
  SkiaTextRequest r;
  r.text = "Sign in";
  r.rect = {0, 0, 9999, 9999};
  r.font_id = 1;
  r.format = kSingleLine | kCalcRect;
  // The text is measured on its own in a large rectangle, so no wrapping or cutting applies.
  int text_width = PaintSkiaText(manager_.get(), r).width();
  ui::Size size = b->EstimateSize({300, 60});
  // The estimated width is the text width plus 5 left and 7 right padding. The height is the
  // rounded-up font height plus 8.
  EXPECT_EQ(size.cx, text_width + 12);
  EXPECT_EQ(size.cy,
            static_cast<int>(std::ceil(gfx::GetFontMetrics(manager_->GetFont(1)).height)) + 8);
  // Drawn through the text painter, left-aligned in the padded rectangle.
  Render();
  // At the button's vertical middle, pixels between x=5 and 5 + text_width are painted, so the
  // text starts at the left padding.
  EXPECT_GT(PaintedIn(manager_->GetOffscreenImage(), b->GetPos().top + b->GetHeight() / 2, 5,
                      5 + text_width),
            0);
  b->SetText("Sign in to the server");
  // Longer text gives a wider estimate, so with autocalcwidth the width follows the current text.
  EXPECT_GT(b->EstimateSize({300, 60}).cx, size.cx);
}

}  // namespace
