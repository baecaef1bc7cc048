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
  // True when the rich edit's caret colour (red; its text is black) is drawn anywhere in it.
  bool CaretShown(const char* name) {
    CControlUI* edit = manager_->FindControl(name);
    const gfx::Rect& r = edit->GetPos();
    gfx::Image* image = host_->Render();
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (image->PixelAt(x, y) == 0xFFFF0000u)
          return true;
    return false;
  }
  void Advance(int ms) { timers_.AdvanceBy(std::chrono::milliseconds(ms)); }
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
  EXPECT_EQ(Focused(), "last");  // not on the page that went: it stays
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

TEST_F(FocusTest, CaretBlinksWhileFocusedAndEveryEditOrMoveShowsItAgain) {
  auto* edit = Find<CRichEditUI>("edit");
  host_->ClickControl(edit);
  ASSERT_TRUE(CaretShown("edit"));
  Advance(CRichEditUI::kCaretBlinkMs - 1);
  EXPECT_TRUE(CaretShown("edit"));
  Advance(1);
  EXPECT_FALSE(CaretShown("edit"));
  Advance(CRichEditUI::kCaretBlinkMs);
  EXPECT_TRUE(CaretShown("edit"));
  Advance(CRichEditUI::kCaretBlinkMs);
  ASSERT_FALSE(CaretShown("edit"));
  // Typing shows it at once and starts a full period afresh.
  host_->TypeText("ab");
  EXPECT_TRUE(CaretShown("edit"));
  Advance(CRichEditUI::kCaretBlinkMs - 10);
  EXPECT_TRUE(CaretShown("edit"));
  Advance(10);
  ASSERT_FALSE(CaretShown("edit"));
  // So do moving the caret, deleting and input-method text.
  host_->Key(VK_LEFT);
  EXPECT_TRUE(CaretShown("edit"));
  Advance(CRichEditUI::kCaretBlinkMs);
  host_->Key(VK_BACK);
  EXPECT_TRUE(CaretShown("edit"));
  Advance(CRichEditUI::kCaretBlinkMs);
  manager_->OnImePreedit("x");
  EXPECT_TRUE(edit->IsCaretVisible());
  // The blink's ticks stay inside the edit.
  EXPECT_EQ(notifier_.Count("timer"), 0);
}

TEST_F(FocusTest, CaretBlinkStopsWhenTheFocusLeavesOrTheCaretCannotShow) {
  auto* edit = Find<CRichEditUI>("edit");
  host_->ClickControl(edit);
  Advance(CRichEditUI::kCaretBlinkMs);
  ASSERT_EQ(timers_.active_count(), 1u);
  host_->Key(VK_TAB);
  EXPECT_EQ(timers_.active_count(), 0u);
  EXPECT_FALSE(manager_->HasTimer(edit, CRichEditUI::kCaretTimerId));
  Advance(10 * CRichEditUI::kCaretBlinkMs);
  // Coming back starts with the caret shown.
  host_->Key(VK_TAB, MK_SHIFT);
  ASSERT_EQ(manager_->GetFocus(), edit);
  EXPECT_TRUE(CaretShown("edit"));
  edit->SetReadOnly(true);
  EXPECT_EQ(timers_.active_count(), 0u);
  edit->SetReadOnly(false);
  EXPECT_EQ(timers_.active_count(), 1u);
  // Removing the focused edit from the window stops its timer with it.
  static_cast<CContainerUI*>(edit->GetParent())->Remove(edit);
  EXPECT_EQ(timers_.active_count(), 0u);
  Advance(10 * CRichEditUI::kCaretBlinkMs);
}

}  // namespace
}  // namespace ui
