#include "ui/layouts.h"
#include "ui/richedit.h"

#include "uitestutil.h"

namespace ui {
namespace {

class FocusTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    Build("layout_focus.xml");
  }
  std::string Focused() const {
    return manager_->GetFocus() ? manager_->GetFocus()->GetName() : std::string("(none)");
  }
  // True when the rich edit's caret colour is drawn where an empty edit's caret stands.
  bool CaretShown(const char* name) {
    CControlUI* edit = manager_->FindControl(name);
    const gfx::Rect& r = edit->GetPos();
    return host_->Render()->PixelAt(r.left + 4, r.top + r.height() / 2) == 0xFFFF0000u;
  }
};

TEST_F(FocusTest, TabVisitsFocusableControlsInTreeOrderAndWraps) {
  // Hidden, disabled, keyboard-less, on a hidden page or in a disabled container: skipped.
  std::vector<std::string> order;
  for (int i = 0; i < 5; ++i) {
    host_->Key(VK_TAB);
    order.push_back(Focused());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"first", "edit", "on_page0", "last", "first"}));
  for (int i = 0; i < 2; ++i) {  // backwards, wrapping from the first to the last
    host_->Key(VK_TAB, MK_SHIFT);
    order.push_back(Focused());
  }
  EXPECT_EQ(order.back(), "on_page0");
  EXPECT_EQ(order[5], "last");
}

TEST_F(FocusTest, ShiftTabWithoutFocusStartsAtTheLastAndPagesFollowTheTab) {
  host_->Key(VK_TAB, MK_SHIFT);
  EXPECT_EQ(Focused(), "last");
  ASSERT_TRUE(Find<CTabLayoutUI>("tabs")->SelectItem(1));
  manager_->Render();
  host_->Key(VK_TAB, MK_SHIFT);
  host_->Key(VK_TAB, MK_SHIFT);
  EXPECT_EQ(Focused(), "on_page1");
  Find("first")->SetEnabled(false);
  Find("on_page1")->SetVisible(false);
  Find("last")->SetEnabled(false);
  manager_->Render();
  host_->Key(VK_TAB);
  EXPECT_EQ(Focused(), "edit");
  host_->Key(VK_TAB);
  EXPECT_EQ(Focused(), "edit");  // the only stop left keeps the focus
}

TEST_F(FocusTest, TabIsNotTypedAndCtrlTabDoesNotMove) {
  host_->ClickControl(Find("edit"));
  ASSERT_EQ(Focused(), "edit");
  host_->Key(VK_TAB, MK_CONTROL);
  EXPECT_EQ(Focused(), "edit");
  host_->Key(VK_TAB);
  EXPECT_EQ(Focused(), "on_page0");
  EXPECT_EQ(Find("edit")->GetText(), "");
  EXPECT_EQ(notifier_.Count("textchanged"), 0);
  EXPECT_EQ(notifier_.Count("killfocus"), 1);
}

TEST_F(FocusTest, TabbingIntoARichEditShowsItsCaretAndLeavingHidesIt) {
  EXPECT_FALSE(CaretShown("edit"));
  host_->Key(VK_TAB);
  host_->Key(VK_TAB);
  ASSERT_EQ(Focused(), "edit");
  EXPECT_TRUE(host_->ime_enabled_);
  EXPECT_TRUE(CaretShown("edit"));
  host_->Key(VK_TAB);
  EXPECT_FALSE(CaretShown("edit"));
  EXPECT_FALSE(host_->ime_enabled_);
}

}  // namespace
}  // namespace ui
