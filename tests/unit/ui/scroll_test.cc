#include "ui/layouts.h"

#include "uitestutil.h"

namespace ui {
namespace {

using R = gfx::Rect;

class ScrollTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    Build("layout_scroll.xml");
  }
  void ShiftWheel(CControlUI* over, int delta) {
    const R& r = over->GetPos();
    manager_->OnMouseWheel({r.left + 5, r.top + 5}, delta, MK_SHIFT);
  }
};

TEST_F(ScrollTest, HorizontalBarLaidOutAndPaintedAlongTheBottom) {
  auto* strip = Find<CHorizontalLayoutUI>("strip");
  CScrollBarUI* bar = strip->GetHorizontalScrollBar();
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->IsHorizontal());
  ASSERT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetPos(), (R{0, 50, 300, 60}));            // the style's height, inside the strip
  EXPECT_EQ(strip->GetScrollRange(), (gfx::Size{100, 0}));  // 400 of content in 300
  EXPECT_EQ(Find("cell0")->GetPos(), (R{0, 0, 100, 50}));   // the bar takes its room
  // The thumb (red, 3/4 of the track) at the start, the rail's background after it.
  gfx::Image* image = host_->Render();
  R thumb = bar->GetThumbRect();
  EXPECT_EQ(thumb.left, 0);
  EXPECT_EQ(thumb.width(), 225);
  EXPECT_EQ(image->PixelAt(100, 55), 0xFFFF0000u);
  EXPECT_EQ(image->PixelAt(290, 55), 0xFF00FF00u);
  EXPECT_EQ(image->PixelAt(50, 25), 0xFF0000FFu);
  // A row whose content fits shows no bar.
  EXPECT_FALSE(Find<CHorizontalLayoutUI>("fits")->GetHorizontalScrollBar()->IsVisible());
}

TEST_F(ScrollTest, ShiftWheelScrollsSidewaysAndPlainWheelDoesNot) {
  auto* strip = Find<CHorizontalLayoutUI>("strip");
  manager_->OnMouseWheel({50, 25}, -120);  // no vertical bar: nothing moves
  EXPECT_EQ(strip->GetScrollPos(), (gfx::Size{0, 0}));
  ShiftWheel(Find("cell0"), -120);
  EXPECT_EQ(strip->GetScrollPos().cx, 30);
  EXPECT_EQ(Find("cell0")->GetPos(), (R{-30, 0, 70, 50}));
  EXPECT_EQ(Find("cell3")->GetPos(), (R{270, 0, 370, 50}));
  EXPECT_EQ(notifier_.Count("scroll"), 1);
  for (int i = 0; i < 10; ++i)
    ShiftWheel(Find("cell1"), -120);
  EXPECT_EQ(strip->GetScrollPos().cx, 100);  // stops at the end
  EXPECT_EQ(Find("cell3")->GetPos().right, 300);
  // What is painted follows the content: cell1 (cyan) now starts at the left edge.
  EXPECT_EQ(host_->Render()->PixelAt(5, 25), 0xFF00FFFFu);
  ShiftWheel(Find("cell1"), 120);
  EXPECT_EQ(strip->GetScrollPos().cx, 70);
  EXPECT_EQ(host_->Render()->PixelAt(5, 25), 0xFF0000FFu);
}

TEST_F(ScrollTest, DraggingTheThumbAndClickingTheRail) {
  auto* strip = Find<CHorizontalLayoutUI>("strip");
  CScrollBarUI* bar = strip->GetHorizontalScrollBar();
  // The thumb is 225 of a 300 track: 75 pixels of travel for a range of 100.
  host_->Press(100, 55);
  manager_->OnMouseMove({130, 55});
  EXPECT_EQ(strip->GetScrollPos().cx, 40);
  manager_->OnMouseMove({400, 55});
  EXPECT_EQ(strip->GetScrollPos().cx, 100);
  host_->Release(400, 55);
  EXPECT_EQ(Find("cell0")->GetPos().left, -100);
  EXPECT_EQ(bar->GetThumbRect().right, 300);
  // A click on the rail before the thumb pages back by the content width.
  host_->Click(10, 55);
  EXPECT_EQ(strip->GetScrollPos().cx, 0);
  EXPECT_EQ(Find("cell0")->GetPos().left, 0);
}

TEST_F(ScrollTest, BothBarsShareTheCornerAndMoveNestedContentOnce) {
  auto* both = Find<CVerticalLayoutUI>("both");
  CScrollBarUI* v = both->GetVerticalScrollBar();
  CScrollBarUI* h = both->GetHorizontalScrollBar();
  ASSERT_TRUE(v->IsVisible() && h->IsVisible());
  R area = both->GetPos();  // {0, 60, 300, 160}
  EXPECT_EQ(v->GetPos(), (R{292, area.top, 300, area.bottom - 8}));
  EXPECT_EQ(h->GetPos(), (R{0, area.bottom - 8, 292, area.bottom}));
  EXPECT_EQ(both->GetScrollRange(), (gfx::Size{500 - 292, 160 - 92}));
  R inner0 = Find("inner")->GetPos();
  gfx::Point over{Find("wide")->GetPos().left + 5, Find("wide")->GetPos().top + 5};
  manager_->OnMouseWheel(over, -120);
  manager_->OnMouseWheel(over, -120, MK_SHIFT);
  EXPECT_EQ(both->GetScrollPos(), (gfx::Size{20, 20}));
  // A child container moves with the content exactly as far as the content moved.
  EXPECT_EQ(Find("inner")->GetPos(), inner0.Offset(-20, -20));
  EXPECT_EQ(Find("wide")->GetPos(), (R{-20, 40, 480, 120}));
  // A new layout pass keeps the scrolled positions.
  both->NeedUpdate();
  manager_->NeedUpdate();
  host_->Render();
  EXPECT_EQ(Find("inner")->GetPos(), inner0.Offset(-20, -20));
  EXPECT_EQ(both->GetScrollPos(), (gfx::Size{20, 20}));
}

TEST_F(ScrollTest, DroppingTheBarOrShrinkingTheContentResetsTheOffset) {
  auto* strip = Find<CHorizontalLayoutUI>("strip");
  ShiftWheel(Find("cell0"), -120);
  ASSERT_EQ(strip->GetScrollPos().cx, 30);
  Find("cell3")->SetVisible(false);
  Find("cell2")->SetVisible(false);  // 200 of content now fits in 300
  manager_->Render();
  EXPECT_FALSE(strip->GetHorizontalScrollBar()->IsVisible());
  EXPECT_EQ(strip->GetScrollPos().cx, 0);
  EXPECT_EQ(Find("cell0")->GetPos(), (R{0, 0, 100, 60}));
}

}  // namespace
}  // namespace ui
