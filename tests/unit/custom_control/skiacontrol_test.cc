#include "custom_control/skiacontrol.h"

#include <gtest/gtest.h>

#include "custom_control/viewbuilder.h"
#include "customwindowtest.h"
#include "ui/controlfactory.h"

namespace {

class SkiaControlTest : public CustomWindowTest {};

TEST_F(SkiaControlTest, RoundCornerClipsChildrenOnlyWithClipChild) {
  struct Case {
    const char* clip;
    bool child_in_corner;
  } cases[] = {{"true", false}, {"false", true}, {"TRUE", true}};
  for (const auto& c : cases) {
    Build(std::string(R"(<VerticalLayoutEx roundcorner="16" bkcolor="#FFFF0000" clipchild=")") +
              c.clip + R"("><Control bkcolor="#FF0000FF"/></VerticalLayoutEx>)",
          100, 100);
    // The child covers the whole layout; the corner pixel shows whether it was clipped.
    EXPECT_EQ(Pixel(1, 1) == 0xFF0000FFu, c.child_in_corner)
        << c.clip << " " << Describe(Pixel(1, 1));
    EXPECT_EQ(Pixel(50, 50), 0xFF0000FFu) << c.clip;
  }
  // Without children the layout's own background is rounded either way.
  Build(R"(<VerticalLayoutEx roundcorner="16" bkcolor="#FFFF0000"/>)", 100, 100);
  EXPECT_EQ(Alpha(1, 1), 0);
  EXPECT_EQ(Pixel(50, 50), 0xFFFF0000u);
}

TEST_F(SkiaControlTest, ClipChildKeepsChildrenInsideTheInset) {
  Build(R"(<VerticalLayoutEx clipchild="true" inset="10,10,10,10" bkcolor="#FFFF0000">)"
        R"(<Control float="true" pos="0,0,100,100" bkcolor="#FF0000FF"/></VerticalLayoutEx>)",
        100, 100);
  EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(Pixel(50, 50), 0xFF0000FFu);
}

TEST_F(SkiaControlTest, BordersAreDrawnByTheRules) {
  struct Case {
    const char* layout;
    gfx::Point probe;
    int min_alpha, max_alpha;
  } cases[] = {
      // A half-pixel anti-aliased border on the extended label; none on the plain one, which
      // reads the width as an integer.
      {R"(<LabelEx bordersize="0.5" bordercolor="#FF000000"/>)", {50, 0}, 60, 200},
      {R"(<Label bordersize="0.5" bordercolor="#FF000000"/>)", {50, 0}, 0, 0},
      {R"(<LabelEx bordersize="2" bordercolor="#FF000000"/>)", {50, 0}, 255, 255},
  };
  for (const auto& c : cases) {
    Build(c.layout, 100, 100);
    int a = Alpha(c.probe.x, c.probe.y);
    EXPECT_GE(a, c.min_alpha) << c.layout;
    EXPECT_LE(a, c.max_alpha) << c.layout;
    EXPECT_EQ(Alpha(50, 50), 0) << c.layout;
  }
}

TEST_F(SkiaControlTest, SquareControlWithHalfWidthRadiusGetsACircle) {
  Build(R"(<HorizontalLayout><ControlEx width="40" height="40" roundcorner="20" bordersize="2")"
        R"( bordercolor="#FF000000"/><Control/></HorizontalLayout>)",
        100, 100);
  // Radius 20 - 1 + 0.25 = 19.25 about (20, 20): the stroke spans 18.25 ... 20.25.
  EXPECT_GT(Alpha(20, 0), 100);  // top of the circle
  EXPECT_GT(Alpha(0, 20), 100);  // left of the circle
  EXPECT_EQ(Alpha(2, 2), 0);     // the square's corner stays empty
  EXPECT_EQ(Alpha(20, 20), 0);
  EXPECT_GT(Alpha(6, 6), 100);  // on the circle: 19.8 from the centre
}

// The share of painted pixels along the top row between x0 and x1.
double PaintedShare(const gfx::Image* img, int x0, int x1) {
  int painted = 0;
  for (int x = x0; x < x1; ++x)
    painted += gfx::ColorA(img->PixelAt(x, 0)) > 128;
  return static_cast<double>(painted) / (x1 - x0);
}

TEST_F(SkiaControlTest, DashedBordersWithAndWithoutRounding) {
  struct Case {
    const char* layout;
  } cases[] = {
      {R"(<ControlEx borderstyle="1" bordersize="1" bordercolor="#FF000000"/>)"},  // the toolkit's
      {R"(<ControlEx borderstyle="1" bordersize="1" roundcorner="4" bordercolor="#FF000000"/>)"},
  };
  for (const auto& c : cases) {
    Build(c.layout, 200, 40);
    double share = PaintedShare(manager_->GetOffscreenImage(), 20, 180);
    EXPECT_GT(share, 0.3) << c.layout;
    EXPECT_LT(share, 0.7) << c.layout;
  }
  Build(R"(<ControlEx bordersize="1" roundcorner="4" bordercolor="#FF000000"/>)", 200, 40);
  EXPECT_GT(PaintedShare(manager_->GetOffscreenImage(), 20, 180), 0.99);
}

TEST_F(SkiaControlTest, ShadowOutsideNotInsideWithoutOffset) {
  // Floating, so that the layout does not clip the shadow to its content area.
  Build(R"(<HorizontalLayout><ControlEx float="true" pos="50,50,150,150" shadowbkcolor="#FF000000")"
        R"( shadowblursize="10"/></HorizontalLayout>)",
        200, 200);
  EXPECT_GT(Alpha(45, 100), 20);  // just outside the left edge
  EXPECT_EQ(Alpha(100, 100), 0);  // inside: outer blur only
  EXPECT_EQ(Alpha(5, 5), 0);      // far away

  // With an offset the shadow is cut out of the unshifted shape but still drawn beside it.
  Build(R"(<HorizontalLayout><ControlEx float="true" pos="50,50,150,150" shadowbkcolor="#FF000000")"
        R"( shadowblursize="10" shadowoffset="8,8"/></HorizontalLayout>)",
        200, 200);
  EXPECT_EQ(Alpha(100, 100), 0);
  EXPECT_GT(Alpha(152, 152), 20);
}

TEST_F(SkiaControlTest, RepaintingTheShadowOnlyLeavesFollowingControlsPainted) {
  Build(R"(<HorizontalLayout><ControlEx width="60" shadowbkcolor="#FF000000" shadowblursize="10"/>)"
        R"(<Control bkcolor="#FF0000FF"/></HorizontalLayout>)",
        120, 60);
  manager_->Invalidate({60, 0, 70, 60});
  Render();
  EXPECT_EQ(Pixel(66, 30), 0xFF0000FFu);
}

TEST_F(SkiaControlTest, BackgroundColourGradientAndOpacity) {
  struct Case {
    const char* layout;
    gfx::Point probe;
    gfx::Color expected;
  } cases[] = {
      {R"(<LabelEx bkcolor="#FF202226" opacity="0.5"/>)", {50, 20}, 0x80202226},
      {R"(<LabelEx bkcolor="#4650F0 90%"/>)", {50, 20}, 0xE54650F0},
      {R"(<LabelEx bkcolor="#FFFFFFFF" bkcolor2="#FFFFFFFF" gradient="hor" opacity="0.5"/>)",
       {50, 20},
       0x7FFFFFFF},
      {R"(<LabelEx bkcolor="#FFFF0000" bkcolor2="#FF0000FF" gradient="hor" roundcorner="8"/>)",
       {1, 1},
       0},
  };
  for (const auto& c : cases) {
    Build(c.layout, 100, 40);
    gfx::Color p = Pixel(c.probe.x, c.probe.y);
    EXPECT_EQ(gfx::ColorA(p), gfx::ColorA(c.expected)) << c.layout << " " << Describe(p);
    // Premultiplied storage may move a channel by one.
    EXPECT_NEAR(gfx::ColorR(p), gfx::ColorR(c.expected), 1) << c.layout << " " << Describe(p);
    EXPECT_NEAR(gfx::ColorB(p), gfx::ColorB(c.expected), 1) << c.layout << " " << Describe(p);
  }
  Build(R"(<LabelEx bkcolor="#FFFF0000" bkcolor2="#FF0000FF" gradient="hor" roundcorner="8"/>)",
        100, 40);
  EXPECT_GT(gfx::ColorR(Pixel(4, 20)), 230);
  EXPECT_GT(gfx::ColorB(Pixel(95, 20)), 230);
  Build(R"(<LabelEx bkcolor="#FFFF0000" gradient="hor"/>)", 100, 40);
  EXPECT_EQ(Pixel(95, 20), 0xFFFF0000u);
  // A hole is cut out of the control's painting.
  Build(R"(<LabelEx bkcolor="#FFFF0000" hollowrect="10,10,30,30"/>)", 100, 40);
  EXPECT_EQ(Pixel(20, 20), 0u);
  EXPECT_EQ(Pixel(50, 20), 0xFFFF0000u);
}

TEST_F(SkiaControlTest, OptionStateColours) {
  Build(R"(<HorizontalLayout><OptionEx name="o" width="50" height="40" bkcolor="#FF000010")"
        R"( hotbkcolor="#FF000020" selectedbkcolor="#FF000030" hotbkcolor2="#FF000020")"
        R"( hotbordercolor="#FF00FF00" selectedbordercolor="#00000000" bordersize="2"/><Control/>)"
        R"(</HorizontalLayout>)",
        100, 40);
  EXPECT_EQ(Pixel(25, 20), 0xFF000010u);
  host_->MoveTo(25, 20);
  Render();
  EXPECT_EQ(Pixel(25, 20), 0xFF000020u);
  EXPECT_EQ(Pixel(25, 0), 0xFF00FF00u);  // the hot border colour
  auto* option = Find<COptionExUI>("o");
  option->Selected(true);
  Render();
  EXPECT_EQ(Pixel(25, 20), 0xFF000030u);
  EXPECT_EQ(option->style()->BorderColorFor(ui::UISTATE_HOT), 0u);  // selected wins, even 0
}

TEST_F(SkiaControlTest, SelectedOptionUsesItsSelectedColoursWithoutHover) {
  // Floating, so that the layout does not clip the shadow.
  Build(R"(<HorizontalLayout><OptionEx name="o" float="true" pos="20,20,80,60")"
        R"( bkcolor="#FF000010" selectedbkcolor="#FFFF0000" selectedbkcolor2="#FF0000FF")"
        R"( gradient="hor" shadowbkcolor="#FF000000" shadowselectedbkcolor="#FF00FF00")"
        R"( shadowblursize="6"/></HorizontalLayout>)",
        100, 80);
  Find<COptionExUI>("o")->Selected(true);
  Render();
  // A gradient from the selected colour to its second colour, and a green shadow.
  EXPECT_GT(gfx::ColorR(Pixel(22, 40)), 230) << Describe(Pixel(22, 40));
  EXPECT_GT(gfx::ColorB(Pixel(77, 40)), 230) << Describe(Pixel(77, 40));
  gfx::Color shadow = Pixel(17, 40);
  EXPECT_GT(gfx::ColorA(shadow), 20);
  EXPECT_GT(gfx::ColorG(shadow), 0) << Describe(shadow);
  EXPECT_EQ(Find<COptionExUI>("o")->State(), ui::UISTATE_SELECTED);
}

// The edit and the combo keep their own hot and pushed state, which picks their state colours.
TEST_F(SkiaControlTest, EditAndComboShowTheirHotAndPushedColours) {
  struct Case {
    const char* element;
  } cases[] = {{"RichEditEx"}, {"ComboEx"}};
  for (const auto& c : cases) {
    Build(
        std::string("<HorizontalLayout><") + c.element +
            R"( name="e" width="100" bkcolor="#FF000010" bordersize="2" roundcorner="2")"
            R"( bordercolor="#FF000020" hotbordercolor="#FF00FF00" pushedbordercolor="#FFFF0000"/>)"
            R"(<Control/></HorizontalLayout>)",
        200, 40);
    EXPECT_EQ(Pixel(50, 0), 0xFF000020u) << c.element;
    host_->MoveTo(50, 20);
    Render();
    EXPECT_EQ(Pixel(50, 0), 0xFF00FF00u) << c.element << " " << Describe(Pixel(50, 0));
    host_->Press(50, 20);
    Render();
    EXPECT_EQ(Pixel(50, 0), 0xFFFF0000u) << c.element << " " << Describe(Pixel(50, 0));
    host_->Release(50, 20);
    host_->MoveTo(150, 20);
    Render();
    EXPECT_EQ(Pixel(50, 0), 0xFF000020u) << c.element << " " << Describe(Pixel(50, 0));
  }
}

TEST_F(SkiaControlTest, AttributesByNameAndCase) {
  CLabelExUI label;
  label.SetAttribute("roundrect", "1,2,3,4");
  label.SetAttribute("roundrect", "5,6,7,8");
  label.SetAttribute("shadowoffset", "3,-4");
  label.SetAttribute("BKBLUR", "2.5,1");
  label.SetAttribute("GradientPos", "0,,0.3,1");
  label.SetAttribute("ImgBlur", "1,2");
  label.SetAttribute("bordersize", "2.5");
  label.SetAttribute("clipchild", "true");
  label.SetAttribute("opacity", "0.25");
  label.SetAttribute("shadowblursize", "6");
  label.SetAttribute("ShadowBlurSize", "99");  // exact names only
  label.SetAttribute("dashinterval", "1,2");
  ASSERT_TRUE(label.corner_radii());
  EXPECT_EQ(*label.corner_radii(), (skia_paint::CornerRadii{5, 6, 7, 8}));
  EXPECT_EQ(label.shadow_offset(), (gfx::Point{3, -4}));
  EXPECT_EQ(label.bk_blur()[0], 2.5f);
  EXPECT_EQ(label.gradient_positions(), (std::vector<float>{0, 0.3f, 1}));
  EXPECT_EQ(label.image_blur()[1], 2.f);
  EXPECT_EQ(label.border_width(), 2.5f);
  EXPECT_EQ(label.GetBorderSize(), 2);  // passed on: the base keeps its integer width
  EXPECT_TRUE(label.clip_children());
  EXPECT_EQ(label.opacity(), 0.25f);
  EXPECT_EQ(label.shadow_size(), 6);
  // The paint bounds grow by the shadow, then by the offset on its side.
  label.SetPos({100, 100, 200, 150}, false);
  EXPECT_EQ(label.GetPaintBounds(), (gfx::Rect{94, 90, 209, 156}));
}

TEST_F(SkiaControlTest, ButtonStyleLookupsByState) {
  CEditExUI edit;
  edit.SetAttribute("hotbkcolor2", "#FF000001");
  edit.SetAttribute("pushedbkcolor2", "#FF000002");
  edit.SetAttribute("disabledbkcolor2", "#FF000003");
  edit.SetAttribute("shadowhotbkcolor", "#FF000004");
  ExtensionStyle* style = edit.style();
  EXPECT_EQ(style->BkColor2For(ui::UISTATE_HOT), 0xFF000001u);
  EXPECT_EQ(style->BkColor2For(ui::UISTATE_HOT | ui::UISTATE_PUSHED), 0xFF000002u);
  EXPECT_EQ(style->BkColor2For(ui::UISTATE_DISABLED | ui::UISTATE_PUSHED), 0xFF000003u);
  EXPECT_EQ(style->BkColor2For(0), 0u);
  EXPECT_EQ(style->ShadowColorFor(ui::UISTATE_HOT), 0xFF000004u);
  edit.SetEnabled(false);
  EXPECT_EQ(edit.State(), ui::UISTATE_DISABLED);
  CListContainerElementExUI item;
  item.Select(true);
  EXPECT_EQ(item.State(), ui::UISTATE_SELECTED);
  CLabelExUI label;
  label.SetEnabled(false);
  EXPECT_EQ(label.State(), 0u);  // the plain style has no state colours
}

TEST_F(SkiaControlTest, DesignPixelsScaleWithTheWindow) {
  Build(R"(<LabelEx roundcorner="8" bkcolor="#FFFF0000"/>)", 100, 40, 192);
  // At 200 percent the radius is 16: a pixel 4 in from the corner is outside the curve.
  EXPECT_EQ(Alpha(3, 3), 0);
  EXPECT_EQ(skia_paint::ScaleInt(manager_.get(), 7), 14);
  EXPECT_FLOAT_EQ(skia_paint::ScaleFloat(manager_.get(), 0.5f), 1.f);
  EXPECT_FLOAT_EQ(skia_paint::ScaleFloat(nullptr, 0.5f), 0.5f);
}

TEST_F(SkiaControlTest, RegistrationAndViewBuilders) {
  const auto& names = CustomControlClassNames();
  ASSERT_EQ(names.size(), 24u);
  EXPECT_EQ(names.front(), "CRoundButtonUI");
  EXPECT_EQ(names[1], "CButtonPlusUI");
  EXPECT_EQ(names[5], "CLabelPlusUI");
  EXPECT_EQ(names[6], "CControlExUI");
  EXPECT_EQ(names[22], "CCheckBoxExUI");
  EXPECT_EQ(names.back(), "CMYRingUI");
  for (const auto& name : names)
    EXPECT_TRUE(ui::CControlFactory::GetInstance()->Has(name)) << name;

  std::unique_ptr<ui::CControlUI> option(OptionEx().control);
  EXPECT_TRUE(dynamic_cast<COptionExUI*>(option.get()));
  std::unique_ptr<ui::CControlUI> combo(ComboEx("x").control);
  EXPECT_TRUE(dynamic_cast<CComboExUI*>(combo.get()));
  std::unique_ptr<ui::CControlUI> edit(RichEditEx("y").control);
  EXPECT_TRUE(dynamic_cast<CRichEditExUI*>(edit.get()));
  EXPECT_EQ(edit->GetClass(), "RichEditUI");
}

}  // namespace
