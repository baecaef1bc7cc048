/*
 * Checks the positions that the layout containers give to controls built from one fixture layout
 * at 100% and 150% scale, along with tab paging, hidden children and minimum and maximum widths.
 * The fixture renders once after building, so the tests read positions by control name straight
 * away. Tests that change state call Render again first.
 */
#include "ui/layouts.h"

#include "uitestutil.h"

namespace ui {
namespace {

using R = gfx::Rect;

class LayoutTest : public UiWindowTest {};

TEST_F(LayoutTest, NestedLayoutsAt100Percent) {
  Build("layout_geometry.xml");
  EXPECT_EQ(manager_->GetClientSize(), (gfx::Size{400, 300}));
  EXPECT_EQ(Find("root")->GetPos(), (R{0, 0, 400, 300}));
  // Vertical: inset 10, child padding 5; the filler takes what is left.
  EXPECT_EQ(Find("row")->GetPos(), (R{10, 10, 390, 50}));
  // Left 30 is inset 10 plus padding 20. Top 58 is row bottom 50 plus child padding 5 plus padding
  // 3.
  EXPECT_EQ(Find("fixed_label")->GetPos(), (R{30, 58, 150, 88}));  // padding left 20, top 3
  // Top 100 is label bottom 88 plus 7 plus child padding 5.
  EXPECT_EQ(Find("tabs")->GetPos(), (R{10, 100, 390, 180}));       // after bottom padding 7
  // Top 185 is tabs bottom 180 plus 5. Bottom 290 is the client height 300 less inset 10.
  EXPECT_EQ(Find("filler")->GetPos(), (R{10, 185, 390, 290}));
  // Horizontal: inset 2, child padding 4; the label without width stretches.
  EXPECT_EQ(Find("fixed_btn")->GetPos().left, 12);
  EXPECT_EQ(Find("fixed_btn")->GetPos().right, 112);
  EXPECT_EQ(Find("stretch_label")->GetPos().left, 122);
  EXPECT_EQ(Find("stretch_label")->GetPos().right, 331);
  EXPECT_EQ(Find("right_btn")->GetPos(), (R{335, 17, 385, 37}));
  // Floating: at its pos relative to the parent.
  EXPECT_EQ(Find("floater")->GetPos(), (R{250, 200, 330, 230}));
}

TEST_F(LayoutTest, SameLayoutAt150Percent) {
  // 144 DPI is 1.5 times 96, so the scale is 150 and every 100% coordinate is multiplied by 1.5,
  // for example row {10,10,390,50} becomes {15,15,585,75}.
  Build("layout_geometry.xml", 144);
  EXPECT_EQ(manager_->GetScale(), 150);
  EXPECT_EQ(manager_->GetClientSize(), (gfx::Size{600, 450}));
  EXPECT_EQ(Find("row")->GetPos(), (R{15, 15, 585, 75}));
  EXPECT_EQ(Find("fixed_label")->GetPos(), (R{45, 88, 225, 133}));
  EXPECT_EQ(Find("floater")->GetPos(), (R{375, 300, 495, 345}));
  EXPECT_EQ(manager_->GetFont(102).size, 18);
}

TEST_F(LayoutTest, TabLayoutShowsOnePageAtATime) {
  Build("layout_geometry.xml");
  auto* tabs = Find<CTabLayoutUI>("tabs");
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(Find("page0")->IsVisible());
  EXPECT_FALSE(Find("page1")->IsVisible());
  EXPECT_FALSE(Find("opt_a")->IsVisible());  // hidden with its page
  ASSERT_TRUE(tabs->SelectItem(1));
  manager_->Render();
  EXPECT_FALSE(Find("page0")->IsVisible());
  EXPECT_TRUE(Find("opt_b")->IsVisible());
  // The page is the tabs rectangle inset by 4 on each side.
  EXPECT_EQ(Find("page1")->GetPos(), (R{14, 104, 386, 176}));
  EXPECT_EQ(Find("opt_b")->GetPos(), (R{14, 124, 64, 144}));
  EXPECT_EQ(notifier_.Count("tabselect"), 1);
  // An index past the last page is refused.
  EXPECT_FALSE(tabs->SelectItem(5));
}

TEST_F(LayoutTest, HidingAChildGivesItsRoomToTheOthers) {
  Build("layout_geometry.xml");
  Find("fixed_label")->SetVisible(false);
  manager_->Render();
  // Tabs moves up to row bottom 50 plus 5 and keeps its height of 80. The filler then stretches
  // from 140 down to 290.
  EXPECT_EQ(Find("tabs")->GetPos(), (R{10, 55, 390, 135}));
  EXPECT_EQ(Find("filler")->GetPos(), (R{10, 140, 390, 290}));
}

TEST_F(LayoutTest, MinAndMaxLimitFixedAndStretchedSizes) {
  CPaintManagerUI pm;
  auto* root = new CHorizontalLayoutUI;
  auto* a = new CControlUI;
  a->SetFixedWidth(500);
  a->SetMaxWidth(100);
  auto* b = new CControlUI;
  b->SetMinWidth(250);
  root->Add(a);
  root->Add(b);
  pm.SetInitSize({300, 50});
  pm.AttachDialog(root);
  pm.Render();
  // The fixed 500 is clamped to the maximum of 100. The stretched control is then raised to its
  // minimum of 250, which ends at 350, beyond the 300-wide window.
  EXPECT_EQ(a->GetPos(), (R{0, 0, 100, 50}));
  EXPECT_EQ(b->GetPos(), (R{100, 0, 350, 50}));  // its minimum, past the edge
}

}  // namespace
}  // namespace ui
