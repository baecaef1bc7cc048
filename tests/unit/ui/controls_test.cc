/*
 * Drives the toolkit's controls through a test window host and checks the states, notifications,
 * rendered pixels and layout that result from synthesized pointer, key, wheel and timer input.
 * Each test builds a window from a fixture layout or an inline XML string and looks controls up by
 * name. It then acts through host_ and inspects manager_ and notifier_, which records each
 * notification's type and sender. FnDelegate turns a lambda into the event sources' delegate type
 * so tests can hook OnNotify and OnDestroy. Center gives the point that synthesized input aims at.
 */
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/layouts.h"
#include "ui/list.h"
#include "uitestutil.h"

namespace ui {
namespace {

// A delegate over a callable, identified by its own address.
class FnDelegate : public CDelegateBase {
 public:
  // Hands its own address to CDelegateBase as the object identity. delegate_test shows that
  // delegates with the same identity count as equal.
  explicit FnDelegate(std::function<bool(void*)> fn)
      : CDelegateBase(this, nullptr), fn_(std::move(fn)) {}
  // Copies the base, and with it the original's identity, so Copy yields a delegate that still
  // carries the address of the FnDelegate it came from. In these tests that FnDelegate is a
  // temporary.
  FnDelegate(const FnDelegate& o) : CDelegateBase(o), fn_(o.fn_) {}
  CDelegateBase* Copy() const override { return new FnDelegate(*this); }

 protected:
  // Returns the callable's result. delegate_test shows that false stops the event source from
  // calling later delegates.
  bool Invoke(void* p) override { return fn_(p); }

 private:
  std::function<bool(void*)> fn_;
};

class ControlsTest : public UiWindowTest {
 protected:
  // Integer midpoint of the control's position rectangle. For {10, 20, 111, 60} the width 101
  // halves to 50, giving (60, 40).
  gfx::Point Center(CControlUI* c) {
    const auto& r = c->GetPos();
    return {r.left + r.width() / 2, r.top + r.height() / 2};
  }
};

TEST_F(ControlsTest, ButtonStatesFromSynthesizedEvents) {
  Build("layout_controls.xml");
  auto* btn = Find<CButtonUI>("btn");
  gfx::Point c = Center(btn);
  host_->MoveTo(c.x, c.y);
  EXPECT_TRUE(btn->GetButtonState() & UISTATE_HOT);
  EXPECT_EQ(host_->cursor_, Cursor::kHand);
  host_->Press(c.x, c.y);
  EXPECT_TRUE(btn->GetButtonState() & UISTATE_PUSHED);
  // Pushed shows the pushed colour.
  gfx::Image* image = host_->Render();
  // Pixels compare as 32-bit ARGB values.
  EXPECT_EQ(image->PixelAt(c.x, c.y), 0xFFFF0000u);
  // Dragging off un-pushes; releasing outside does not click.
  host_->MoveTo(c.x, 300);
  EXPECT_FALSE(btn->GetButtonState() & UISTATE_PUSHED);
  host_->Release(c.x, 300);
  EXPECT_EQ(notifier_.Count("click"), 0);
  EXPECT_FALSE(btn->GetButtonState() & UISTATE_HOT);
  image = host_->Render();
  // The button is now neither hot nor pushed, so this is its unhovered colour.
  EXPECT_EQ(image->PixelAt(c.x, c.y), 0xFF0000FFu);

  auto* disabled = Find<CButtonUI>("disabled_btn");
  // A click on a disabled button must send no click, and the button paints in its disabled colour.
  host_->ClickControl(disabled);
  EXPECT_EQ(notifier_.Count("click"), 0);
  EXPECT_EQ(host_->Render()->PixelAt(Center(disabled).x, Center(disabled).y), 0xFF808080u);
}

TEST_F(ControlsTest, ClickGoesToSenderDelegatesThenWindowExactlyOnce) {
  Build("layout_controls.xml");
  auto* btn = Find("btn");
  std::vector<std::string> order;
  // The lambda captures order by reference. order lives until the end of the test, after the click
  // has been handled.
  btn->OnNotify += FnDelegate([&](void* p) {
    auto* msg = static_cast<TNotifyUI*>(p);
    if (msg->sType == "click")
      order.push_back("delegate");
    return true;
  });
  // A window-level notifier. The test expects the control's delegate to run first and each
  // listener to see the click once.
  struct Window : INotifyUI {
    std::vector<std::string>* order;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType == "click")
        order->push_back("window:" + msg.pSender->GetName());
    }
  } window;
  window.order = &order;
  manager_->AddNotifier(&window);
  host_->ClickControl(btn);
  EXPECT_EQ(order, (std::vector<std::string>{"delegate", "window:btn"}));
  // Unregistered before window leaves scope, so the manager holds no pointer to it afterwards.
  manager_->RemoveNotifier(&window);
}

TEST_F(ControlsTest, OptionGroupKeepsOneSelectionAndReportsTheChangedOption) {
  Build("layout_geometry.xml");
  // Switching to page 1 and rendering gives the options positions that ClickControl can aim at.
  Find<CTabLayoutUI>("tabs")->SelectItem(1);
  manager_->Render();
  auto* a = Find<COptionUI>("opt_a");
  auto* b = Find<COptionUI>("opt_b");
  auto* c = Find<COptionUI>("opt_c");
  ASSERT_EQ(manager_->GetOptionGroup("g")->size(), 3u);
  EXPECT_TRUE(a->IsSelected());
  // Drops notifications from building and the tab switch, so the counts below cover only the
  // clicks.
  notifier_.seen.clear();
  host_->ClickControl(c);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  EXPECT_TRUE(c->IsSelected());
  ASSERT_EQ(notifier_.Count("selectchanged"), 1);
  for (auto& [type, sender] : notifier_.seen) {
    if (type == "selectchanged") {
      EXPECT_EQ(sender, c);
    }
  }
  // Click comes first, and clicking the selected option again changes nothing.
  EXPECT_EQ(notifier_.seen.front().first, "setfocus");
  host_->ClickControl(c);
  EXPECT_TRUE(c->IsSelected());
  EXPECT_EQ(notifier_.Count("selectchanged"), 1);
  // Both clicks notify, though only the first changed the selection.
  EXPECT_EQ(notifier_.Count("click"), 2);
}

TEST_F(ControlsTest, CheckBoxTogglesAndDisabledIgnoresClicks) {
  Build("layout_controls.xml");
  auto* check = Find<CCheckBoxUI>("check");
  host_->ClickControl(check);
  EXPECT_TRUE(check->GetCheck());
  host_->ClickControl(check);
  EXPECT_FALSE(check->GetCheck());
  // Each toggle, on and then off, sends one selectchanged.
  EXPECT_EQ(notifier_.Count("selectchanged"), 2);
  check->SetEnabled(false);
  host_->ClickControl(check);
  EXPECT_FALSE(check->GetCheck());
}

TEST_F(ControlsTest, ComboOpensDropBoxAndSelectsItem) {
  Build("layout_controls.xml");
  auto* combo = Find<CComboUI>("combo");
  EXPECT_EQ(combo->GetItemCount(), 3);
  host_->ClickControl(combo);
  ASSERT_TRUE(combo->IsDropped());
  EXPECT_EQ(notifier_.Count("dropdown"), 1);
  CControlUI* two = combo->GetItem(1);
  manager_->Render();
  // top > bottom - 1 means the item starts at or below the combo's bottom edge.
  EXPECT_GT(two->GetPos().top, combo->GetPos().bottom - 1);  // below the combo
  host_->ClickControl(two);
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_EQ(combo->GetText(), "two");
  ASSERT_EQ(notifier_.Count("itemselect"), 1);
  // A press outside closes an open drop box without selecting.
  host_->ClickControl(combo);
  ASSERT_TRUE(combo->IsDropped());
  // This point lies outside both the combo and its open drop box.
  host_->Click(290, 390);
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 1);
}

TEST_F(ControlsTest, WheelOverAnOpenDropBoxScrollsItOrDoesNothing) {
  // The drop box is 30 pixels tall. The cases give it no items, 20 pixels of items, and 60 pixels
  // of items, so only the last has room to scroll.
  struct Case {
    const char* items;
    bool scrolls;
  } cases[] = {
      {"", false},
      {R"(<ListLabelElement text="one" height="10"/><ListLabelElement text="two" height="10"/>)",
       false},
      {R"(<ListLabelElement text="a" height="20"/><ListLabelElement text="b" height="20"/>
          <ListLabelElement text="c" height="20"/>)",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    // The combo is the root, filling the 30 by 40 window.
    BuildFromString(std::string(R"(<Window size="30,40"><Combo dropboxsize="30,30">)") + c.items +
                    "</Combo></Window>");
    auto* combo = static_cast<CComboUI*>(manager_->GetRoot());
    host_->ClickControl(combo);
    ASSERT_TRUE(combo->IsDropped());
    manager_->Render();
    // Over the box's background and over an item: both reach the combo, which must not hand
    // the wheel back and forth.
    Rect box = combo->GetDropBox()->GetPos();
    // A delta of -120 is one notch down, aimed one pixel inside the box's bottom-right corner.
    host_->Wheel(box.right - 1, box.bottom - 1, -120);
    // The second wheel, over the first item, runs only when there is an item.
    if (combo->GetItemCount() > 0)
      host_->Wheel(box.left + 2, box.top + 2, -120);
    // The box scrolled if its position left 0, and the wheel must not close it.
    EXPECT_EQ(combo->GetDropBox()->GetScrollPos().cy > 0, c.scrolls);
    EXPECT_TRUE(combo->IsDropped());
  }
}

TEST_F(ControlsTest, DisabledContainerTakesNoInputForItsChildrenWhichKeepTheirOwnFlag) {
  BuildFromString(R"(<Window size="200,100"><VerticalLayout>
      <TabLayout name="tab" height="60"><HorizontalLayout>
        <Button name="inner" width="80" bkcolor="#FF0000FF" disabledbkcolor="#FF808080"/>
        <Button name="off" width="80" enabled="false"/>
      </HorizontalLayout></TabLayout>
    </VerticalLayout></Window>)");
  auto* tab = Find("tab");
  auto* inner = Find<CButtonUI>("inner");
  auto* off = Find<CButtonUI>("off");
  // Disabling the tab layout takes input away from every control inside it.
  tab->SetEnabled(false);
  host_->ClickControl(inner);
  host_->Key(VK_SPACE);
  EXPECT_EQ(notifier_.Count("click"), 0);
  EXPECT_FALSE(inner->IsEnabled());
  // IsEnabled reflects the ancestors too, while IsOwnEnabled is the flag set on the control
  // itself.
  EXPECT_TRUE(inner->IsOwnEnabled());
  gfx::Point c = Center(inner);
  EXPECT_EQ(host_->Render()->PixelAt(c.x, c.y), 0xFF808080u);  // painted as disabled

  tab->SetEnabled(true);
  EXPECT_EQ(host_->Render()->PixelAt(c.x, c.y), 0xFF0000FFu);
  host_->ClickControl(inner);
  EXPECT_EQ(notifier_.Count("click"), 1);
  // Re-enabling the container does not override a child disabled on its own.
  EXPECT_FALSE(off->IsEnabled());  // its own flag still holds
}

TEST_F(ControlsTest, WheelScrollsATallVerticalLayout) {
  Build("layout_controls.xml");
  auto* scroller = Find<CVerticalLayoutUI>("scroller");
  ASSERT_TRUE(scroller->GetVerticalScrollBar()->IsVisible());
  // The range is content minus viewport: 200 - 100 = 100.
  EXPECT_EQ(scroller->GetScrollRange().cy, 100);  // 200 of content in 100
  int top0 = Find("row0")->GetPos().top;
  gfx::Point c = Center(Find("row0"));
  host_->Wheel(c.x, c.y, -120);
  // The row's upward shift equals the scroll position, which started at 0.
  int moved = top0 - Find("row0")->GetPos().top;
  EXPECT_GT(moved, 0);
  EXPECT_EQ(scroller->GetScrollPos().cy, moved);
  // Twenty more notches overshoot the end, where the position stops at the range.
  for (int i = 0; i < 20; ++i)
    host_->Wheel(c.x, c.y, -120);
  EXPECT_EQ(scroller->GetScrollPos().cy, 100);  // stops at the end
  host_->Wheel(c.x, c.y, 120);
  EXPECT_LT(scroller->GetScrollPos().cy, 100);
}

TEST_F(ControlsTest, ListSelectsItemOnClickAndKeys) {
  Build("layout_controls.xml");
  auto* list = Find<CListUI>("list");
  host_->ClickControl(Find("item1"));
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_EQ(notifier_.Count("itemselect"), 1);
  host_->Key(VK_UP);
  EXPECT_EQ(list->GetCurSel(), 0);
}

TEST_F(ControlsTest, TimerFiresPerControlAndIdOnTheLoop) {
  Build("layout_controls.xml");
  auto* btn = Find("btn");
  ASSERT_TRUE(manager_->SetTimer(btn, 7, 1000));
  // 999 ms is just short of the 1000 ms period.
  timers_.AdvanceBy(std::chrono::milliseconds(999));
  EXPECT_EQ(notifier_.Count("timer"), 0);
  // The total reaches 3000 ms: three periods give three timer notifications from a single
  // AdvanceBy.
  timers_.AdvanceBy(std::chrono::milliseconds(2001));
  EXPECT_EQ(notifier_.Count("timer"), 3);
  EXPECT_TRUE(manager_->KillTimer(btn, 7));
  timers_.AdvanceBy(std::chrono::milliseconds(5000));
  EXPECT_EQ(notifier_.Count("timer"), 3);
  // A control's timers go with it.
  auto* root = Find<CContainerUI>("root");
  auto* extra = new CControlUI;
  root->Add(extra);
  manager_->SetTimer(extra, 1, 10);
  root->Remove(extra);
  // btn's timer was killed above, so zero means extra's timer went with its removal.
  EXPECT_EQ(timers_.active_count(), 0u);
}

TEST_F(ControlsTest, TextsResolveThroughTheLanguageTable) {
  Build("layout_controls.xml");
  // The table loads after the window is built, yet the display text changes, so the lookup happens
  // when text is displayed.
  ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage("language\\EN.xml"));
  auto* btn = Find("btn");
  // GetText keeps the key as set, while GetDisplayText gives the table's value.
  EXPECT_EQ(btn->GetText(), "res_ok");
  EXPECT_EQ(btn->GetDisplayText(), "OK");
  // Text with no entry in the table displays unchanged.
  btn->SetText("Server Configuration Panel");
  EXPECT_EQ(btn->GetDisplayText(), "Server Configuration Panel");
  btn->SetToolTip("res_tip");
  EXPECT_EQ(manager_->GetToolTipAt(Center(btn)), "Type here");
  // With resource text off, even a key that has an entry displays verbatim.
  btn->SetResourceText(false);
  btn->SetText("res_ok");
  EXPECT_EQ(btn->GetDisplayText(), "res_ok");
}

TEST_F(ControlsTest, DestroyEventFiresAtStartOfDestructionAndRemovalIsDeferredInEvents) {
  Build("layout_controls.xml");
  auto* root = Find<CContainerUI>("root");
  auto* btn = Find<CButtonUI>("btn");
  bool destroyed = false;
  std::string name_at_destroy;
  btn->OnDestroy += FnDelegate([&](void* p) {
    destroyed = true;
    // The control passed to OnDestroy still answers GetName, so the event fires before teardown.
    name_at_destroy = static_cast<CControlUI*>(p)->GetName();
    return true;
  });
  // A click handler that removes the clicked button's row: deleted after the event.
  struct Remover : INotifyUI {
    CContainerUI* root;
    void Notify(TNotifyUI& msg) override {
      if (msg.sType == "click")
        root->RemoveAt(0);
    }
  } remover;
  remover.root = root;
  manager_->AddNotifier(&remover);
  host_->ClickControl(btn);
  manager_->RemoveNotifier(&remover);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(name_at_destroy, "btn");
  EXPECT_EQ(manager_->FindControl("btn"), nullptr);
  // check sits in the same removed row.
  EXPECT_EQ(manager_->FindControl("check"), nullptr);
}

TEST_F(ControlsTest, DpiScaleIsCappedAtTwoHundredPercent) {
  // The second argument is the DPI. 300 is 312.5% of 96, which is capped to 200.
  Build("layout_controls.xml", 300);
  EXPECT_EQ(manager_->GetScale(), 200);
  // At scale 200 the client size is twice the layout's size.
  EXPECT_EQ(manager_->GetClientSize(), (gfx::Size{600, 800}));
  // 48 DPI would be 50%, but the scale stays at 100.
  manager_->SetDPI(48);
  EXPECT_EQ(manager_->GetScale(), 100);
}

TEST_F(ControlsTest, CursorAndCaptionFollowThePointer) {
  Build("layout_geometry.xml");
  gfx::Point edit_like = Center(Find("fixed_btn"));
  host_->MoveTo(edit_like.x, edit_like.y);
  EXPECT_EQ(host_->cursor_, Cursor::kHand);
  // (200, 150) is over no button.
  host_->MoveTo(200, 150);
  EXPECT_EQ(host_->cursor_, Cursor::kArrow);
  // The caption (top 40) drags the window except over buttons.
  EXPECT_TRUE(manager_->IsCaptionAt({5, 5}));
  EXPECT_FALSE(manager_->IsCaptionAt(edit_like));
  EXPECT_FALSE(manager_->IsCaptionAt({200, 150}));
}

}  // namespace
}  // namespace ui
