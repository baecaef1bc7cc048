/*
 * Renders the gradient-capable controls of the custom set in an off-screen window and checks both
 * the colour lists they report and the pixels they paint. Each test builds a layout through the
 * CustomWindowTest fixture, so every Build replaces the previous window, and then reads single
 * pixels to check gradient stops, hover and selection colours, corner cutting and borders. Most
 * tests put the control inside a horizontal layout, next to a plain trailing Control.
 */
#include "custom_control/gdipluscontrol.h"

#include <gtest/gtest.h>

#include "customwindowtest.h"

namespace {

class GDIPlusControlTest : public CustomWindowTest {};

// Each accent class with three background colours and a radius: which colours it fills with.
TEST_F(GDIPlusControlTest, ColourRulesOfTheFiveClasses) {
  // Shared tail appended after each element name: a 100x40 control with an 8-pixel radius and
  // three opaque stops (red, green, blue), closing the element with "/>".
  const char* colours =
      R"( width="100" height="40" roundcorner="8" bkcolor="#FFFF0000" bkcolor2="#FF00FF00" bkcolor3="#FF0000FF"/>)";
  struct Case {
    const char* element;
    // The number of colours each class is expected to keep: the button and the option keep all
    // three, while the two layouts and the label keep only the first.
    size_t stops;
  } cases[] = {
      {"ButtonPlus", 3},         {"OptionPlus", 3}, {"HorizontalLayoutPlus", 1},
      {"VerticalLayoutPlus", 1}, {"LabelPlus", 1},
  };
  // Each pass rebuilds a 200x40 window, so the control under test always starts at x=0 and covers
  // x 0 to 99.
  for (const auto& c : cases) {
    Build(std::string("<HorizontalLayout><") + c.element + R"( name="a")" + colours +
              "<Control/></HorizontalLayout>",
          200, 40);
    ui::CControlUI* control = Find("a");
    std::vector<gfx::Color> list;
    // Colors() is called on each concrete type in turn. A control of none of these types leaves
    // list empty, and the size assertion below then fails.
    if (auto* b = dynamic_cast<CButtonPlusUI*>(control))
      list = b->Colors();
    else if (auto* o = dynamic_cast<COptionPlusUI*>(control))
      list = o->Colors();
    else if (auto* h = dynamic_cast<CHorizontalLayoutPlusUI*>(control))
      list = h->Colors();
    else if (auto* v = dynamic_cast<CVerticalLayoutPlusUI*>(control))
      list = v->Colors();
    else if (auto* l = dynamic_cast<CLabelPlusUI*>(control))
      list = l->Colors();
    // This is an assertion rather than an expectation, so the loop stops before list[0] is read
    // from an empty list.
    ASSERT_EQ(list.size(), c.stops) << c.element;
    EXPECT_EQ(list[0], 0xFFFF0000u) << c.element;
    // An 8-pixel radius leaves the corner pixel fully transparent on every class, whether the fill
    // is flat or a gradient.
    EXPECT_EQ(Alpha(0, 0), 0) << c.element;  // rounded corner
    if (c.stops == 3) {
      // Red at the left edge, green at 30 percent, blue at the right.
      EXPECT_GT(gfx::ColorR(Pixel(1, 20)), 220) << c.element;
      // At x=30 of a 100-pixel control, green must be strong and red almost gone. That places the
      // middle stop well short of the halfway point at x=50.
      EXPECT_GT(gfx::ColorG(Pixel(30, 20)), 220) << c.element;
      EXPECT_LT(gfx::ColorR(Pixel(30, 20)), 30) << c.element;
      EXPECT_GT(gfx::ColorB(Pixel(98, 20)), 220) << c.element;
    } else {
      // Single-stop classes fill flat with bkcolor, so the right edge carries the exact first
      // colour with no blending.
      EXPECT_EQ(Pixel(98, 20), 0xFFFF0000u) << c.element;
    }
  }
}

TEST_F(GDIPlusControlTest, TwoColoursRunLeftToRight) {
  Build(
      R"(<HorizontalLayout><ButtonPlus width="100" height="40" roundcorner="8" bkcolor="#FF3F8DF8")"
      R"( bkcolor2="#FF3F73F8"/><Control/></HorizontalLayout>)",
      200, 40);
  // Two stops blend horizontally: the green channel runs from 0x8D at pixel 1 to 0x73 at pixel 98.
  // The tolerance of 3 allows for edge pixels not reaching the stop values exactly.
  EXPECT_NEAR(gfx::ColorG(Pixel(1, 20)), 0x8D, 3);
  EXPECT_NEAR(gfx::ColorG(Pixel(98, 20)), 0x73, 3);
}

TEST_F(GDIPlusControlTest, StateAndSelectionColours) {
  Build(
      R"(<HorizontalLayout><ButtonPlus name="b" width="100" height="40" roundcorner="8")"
      R"( bkcolor="#FF000010" bkcolor2="#FF000020" hotbkcolor="#FF000030"/>)"
      R"(<OptionPlus name="o" width="50" roundcorner="4" bkcolor="#FF000010" selectedbkcolor="#FF000040"/>)"
      R"(</HorizontalLayout>)",
      200, 40);
  // The pointer at (50, 20) is over the button (x 0 to 99), which makes it hot. Render repaints
  // the window in that state.
  host_->MoveTo(50, 20);
  Render();
  // In the hot state the button lists only hotbkcolor and drops bkcolor2, because no second hot
  // colour is given.
  EXPECT_EQ(Find<CButtonPlusUI>("b")->Colors(), (std::vector<gfx::Color>{0xFF000030}));
  EXPECT_EQ(Pixel(95, 20), 0xFF000030u);  // flat, despite bkcolor2
  auto* option = Find<COptionPlusUI>("o");
  // The option starts at x=100, right after the 100-pixel button, so x=125 lies inside its
  // 50-pixel width. Selecting it switches the fill to selectedbkcolor at the next render.
  option->Selected(true);
  Render();
  EXPECT_EQ(Pixel(125, 20), 0xFF000040u);
}

// roundrect takes one radius per corner. With 8,8,0,0 the checks below find the top corners cut
// and the bottom ones square.
TEST_F(GDIPlusControlTest, PerCornerRadiiAndBorders) {
  Build(
      R"(<LabelPlus roundrect="8,8,0,0" bkcolor="#FFFF0000" bordersize="1" bordercolor="#FF0000FF"/>)",
      100, 40);
  // Pixel (1,1) passes if it is either partly transparent from the cut or exactly the border
  // colour, since the anti-aliased edge may land either way.
  EXPECT_EQ(Alpha(1, 1) < 255 || Pixel(1, 1) == 0xFF0000FFu, true);  // the top corners are cut
  EXPECT_EQ(Pixel(0, 39), 0xFF0000FFu);  // square bottom corner: the toolkit's straight border
  EXPECT_EQ(Pixel(50, 20), 0xFFFF0000u);
  // With "roundcorner" the border is a rounded anti-aliased stroke.
  Build(
      R"(<LabelPlus roundcorner="10" bkcolor="#FFFF0000" bordersize="2" bordercolor="#FF0000FF"/>)",
      100, 40);
  // The second Build replaces the first window. With a uniform 10-pixel radius, the corner pixel
  // is fully transparent.
  EXPECT_EQ(Alpha(0, 0), 0);
  // Row 2 lies inside the 2-pixel stroke at the top centre, so blue reaches full strength there.
  EXPECT_EQ(gfx::ColorB(Pixel(50, 2)), 0xFF);
}

}  // namespace
