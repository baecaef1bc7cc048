// The keyboard rules of a window: Tab inside the front overlay only, one stop per option group,
// arrows within the group, Enter and Space, Escape as the overlay's cancel button, and the focus
// ring after keyboard moves only.
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/layouts.h"
#include "ui/richedit.h"

#include "uitestutil.h"

namespace ui {
namespace {

class KeyboardTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    Build("layout_keyboard.xml");
  }
  std::string Focused() const {
    return manager_->GetFocus() ? manager_->GetFocus()->GetName() : std::string("(none)");
  }
  std::vector<std::string> Tabs(int count, uint16_t modifiers = 0) {
    std::vector<std::string> order;
    for (int i = 0; i < count; ++i) {
      host_->Key(VK_TAB, modifiers);
      order.push_back(Focused());
    }
    return order;
  }
  void ShowDialog() {
    Find("dialog")->SetVisible(true);
    manager_->Render();
  }
  // True when the ring's colour is drawn anywhere in the rectangle.
  bool RingDrawnIn(const Rect& r) {
    gfx::Image* image = host_->Render();
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, image->height()); ++y)
      for (int x = std::max(r.left, 0); x < std::min(r.right, image->width()); ++x)
        if (image->PixelAt(x, y) == 0xFF8CBBFFu)
          return true;
    return false;
  }
};

TEST_F(KeyboardTest, AnOptionGroupIsOneTabStopAtItsSelectedOption) {
  EXPECT_EQ(Tabs(6), (std::vector<std::string>{"mode_a", "name_edit", "secret_edit", "choice",
                                               "switch", "save"}));
  ASSERT_TRUE(Find<COptionUI>("mode_c")->Activate());
  // Past the page's button it wraps to the group, now at its selected option.
  EXPECT_EQ(Tabs(2), (std::vector<std::string>{"on_page0", "mode_c"}));
  EXPECT_EQ(Tabs(1, MK_SHIFT), (std::vector<std::string>{"on_page0"}));
}

TEST_F(KeyboardTest, ArrowsMoveThroughTheGroupSelectingAndWrapPastDisabledOptions) {
  host_->Key(VK_TAB);
  ASSERT_EQ(Focused(), "mode_a");
  struct Step {
    uint32_t key;
    const char* focused;
  };
  // mode_off is disabled: passed over both ways; the ends wrap.
  for (Step step : {Step{VK_RIGHT, "mode_b"}, Step{VK_DOWN, "mode_c"}, Step{VK_RIGHT, "mode_a"},
                    Step{VK_LEFT, "mode_c"}, Step{VK_UP, "mode_b"}}) {
    host_->Key(step.key);
    EXPECT_EQ(Focused(), step.focused);
    EXPECT_TRUE(Find<COptionUI>(step.focused)->IsSelected()) << step.focused;
  }
  EXPECT_FALSE(Find<COptionUI>("mode_a")->IsSelected());
  EXPECT_EQ(notifier_.Count("selectchanged"), 5);
}

TEST_F(KeyboardTest, EnterAndSpaceActivateButtonsOptionsAndTheDropDown) {
  Find("save")->SetFocus();
  host_->Key(VK_RETURN);
  host_->Key(VK_SPACE);
  EXPECT_EQ(notifier_.Count("click"), 2);
  auto* combo = Find<CComboUI>("choice");
  combo->SetFocus();
  host_->Key(VK_SPACE);
  EXPECT_TRUE(combo->IsDropped());
  host_->Key(VK_ESCAPE);  // closes the drop box, nothing else
  EXPECT_FALSE(combo->IsDropped());
  host_->Key(VK_RETURN);
  ASSERT_TRUE(combo->IsDropped());
  host_->Key(VK_DOWN);  // chooses the next item
  EXPECT_EQ(combo->GetCurSel(), 0);
  auto* toggle = Find<COptionUI>("switch");
  toggle->SetFocus();
  host_->Key(VK_SPACE);
  EXPECT_TRUE(toggle->IsSelected());
}

TEST_F(KeyboardTest, AnOpenOverlayHoldsTabAndKeysUntilItClosesAndTheFocusComesBack) {
  Find("save")->SetFocus();
  ShowDialog();
  // The focus left under the overlay gets no keys.
  host_->Key(VK_RETURN);
  EXPECT_EQ(notifier_.Count("click"), 0);
  EXPECT_EQ(Tabs(4), (std::vector<std::string>{"dialog_cancel", "dialog_ok", "dialog_close",
                                               "dialog_cancel"}));
  EXPECT_EQ(Tabs(1, MK_SHIFT), (std::vector<std::string>{"dialog_close"}));
  Find("dialog")->SetVisible(false);
  EXPECT_EQ(Focused(), "save");  // where Tab took it from
  // An overlay without stops keeps Tab from everything under it.
  Find("busy")->SetVisible(true);
  host_->Key(VK_TAB);
  EXPECT_EQ(Focused(), "save");
  host_->TypeText("x");
  host_->Key(VK_ESCAPE);  // no cancel button: it stays
  EXPECT_TRUE(Find("busy")->IsVisible());
}

TEST_F(KeyboardTest, EscapeClicksTheFrontOverlaysCancelButton) {
  host_->Key(VK_ESCAPE);  // no overlay: nothing happens
  EXPECT_EQ(notifier_.Count("click"), 0);
  ShowDialog();
  host_->Key(VK_ESCAPE);
  ASSERT_EQ(notifier_.Count("click"), 1);
  EXPECT_EQ(notifier_.seen.back().second, Find("dialog_cancel"));
  // A disabled cancel button does nothing, like a click on it.
  Find("dialog_cancel")->SetEnabled(false);
  host_->Key(VK_ESCAPE);
  EXPECT_EQ(notifier_.Count("click"), 1);
}

TEST_F(KeyboardTest, TheFocusRingShowsAfterKeyboardMovesOnlyAndStaysOffOverlays) {
  CControlUI* save = Find("save");
  Rect around = save->GetPos();
  around = {around.left - 6, around.top - 6, around.right + 6, around.bottom + 6};
  host_->ClickControl(save);
  ASSERT_EQ(Focused(), "save");
  EXPECT_FALSE(RingDrawnIn(around));
  Tabs(1, MK_SHIFT);
  Tabs(1);
  ASSERT_EQ(Focused(), "save");
  EXPECT_TRUE(RingDrawnIn(around));
  // Not over an overlay that covers the focused control.
  ShowDialog();
  EXPECT_FALSE(RingDrawnIn(around));
  Find("dialog")->SetVisible(false);
  EXPECT_TRUE(RingDrawnIn(around));
  // A press of the mouse hides it.
  host_->ClickControl(Find("mode_b"));
  EXPECT_FALSE(RingDrawnIn(around));
  EXPECT_FALSE(RingDrawnIn(Find("mode_b")->GetPos()));
}

TEST_F(KeyboardTest, TabbingDownAScrolledListShowsTheWholeRingOfTheFocusedRow) {
  std::string rows;
  for (int i = 0; i < 8; ++i)
    rows += "<Button name='row" + std::to_string(i) + "' height='40' text='row' />";
  BuildFromString(
      "<Window size='200,200'><VerticalLayout bkcolor='#FFFFFFFF'>"
      "<VerticalLayout name='list' height='130' vscrollbar='true' inset='0,8,0,8'>" +
      rows + "</VerticalLayout></VerticalLayout></Window>");
  const Rect list = Find("list")->GetPos();
  for (int i = 0; i < 8; ++i) {
    host_->Key(VK_TAB);
    ASSERT_EQ(Focused(), "row" + std::to_string(i));
    const Rect& row = Find("row" + std::to_string(i))->GetPos();
    // The ring's lines run 2 to 4 pixels outside the row: both the top and the bottom one show.
    EXPECT_TRUE(RingDrawnIn({row.left, row.top - 4, row.right, row.top - 2})) << i;
    EXPECT_TRUE(RingDrawnIn({row.left, row.bottom + 2, row.right, row.bottom + 4})) << i;
    EXPECT_GE(row.top - 4, list.top) << i;
    EXPECT_LE(row.bottom + 4, list.bottom) << i;
  }
}

TEST_F(KeyboardTest, AnEntryAloneInABorderedBoxHasTheRingAroundTheBox) {
  Find("secret_edit")->SetFocus();
  host_->Key(VK_TAB, MK_SHIFT);
  host_->Key(VK_TAB);
  ASSERT_EQ(Focused(), "secret_edit");
  const Rect& box = Find("secret_row")->GetPos();
  const Rect& edit = Find("secret_edit")->GetPos();
  // Above the box left of the entry, where a ring round the entry alone would not reach.
  EXPECT_TRUE(RingDrawnIn({edit.left - 10, box.top - 4, edit.left - 9, box.top - 2}));
  int middle = (box.top + box.bottom) / 2;
  EXPECT_FALSE(RingDrawnIn({edit.left - 4, middle, edit.left - 2, middle + 1}));
}

TEST_F(KeyboardTest, ChoosingAPageKeepsTheFocusUnlessItWasOnThePageThatWent) {
  auto* pages = Find<CTabLayoutUI>("pages");
  Find("mode_b")->SetFocus();
  pages->SelectItem(1);
  EXPECT_EQ(Focused(), "mode_b");
  Find("on_page1")->SetFocus();
  pages->SelectItem(0);
  EXPECT_EQ(Focused(), "(none)");
}

}  // namespace
}  // namespace ui
