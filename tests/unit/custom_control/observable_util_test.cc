/*
 * Tests the observable wrappers that attach callbacks to toolkit controls. The registry singleton
 * keeps one wrapper per live control and picks its kind from the control's class, so buttons,
 * options, labels and tabs get typed wrappers. When a control is removed, the registry drops its
 * wrapper after running its destroy listeners. The Bind helpers find a control by name in a window
 * and hang a click or group-selection handler on its wrapper, while the window's notifier still
 * gets the notification. CDelegateCallback, which wraps a callable as a CDelegateBase, is tested
 * for identity, copying and invocation.
 */
#include "custom_control/observable_util.h"

#include <stdexcept>

#include "ui/button.h"
#include "ui/layouts.h"
#include "ui/richedit.h"
#include "uitestutil.h"

namespace ui {
namespace {

using observable_util::ObservableButton;
using observable_util::ObservableControl;
using observable_util::ObservableOption;

class ObservableTest : public UiWindowTest {};

TEST_F(ObservableTest, OneWrapperPerControlChosenByClassName) {
  Build("layout_geometry.xml");
  auto& registry = ObservableRegistry::GetInstance();
  // Get makes the wrapper on first request and returns the same pointer on later requests.
  ObservableControl* w = registry.Get(Find("fixed_btn"));
  EXPECT_EQ(registry.Get(Find("fixed_btn")), w);
  EXPECT_TRUE(dynamic_cast<ObservableButton*>(w));
  EXPECT_TRUE(GetObservableOption(Find("opt_a")));
  EXPECT_TRUE(GetObservableButton(Find("opt_a")));  // an option is a button too
  EXPECT_TRUE(dynamic_cast<observable_util::ObservableLabel*>(registry.Get(Find("fixed_label"))));
  EXPECT_TRUE(dynamic_cast<observable_util::ObservableTab*>(registry.Get(Find("tabs"))));
  // root is a layout, so it gets the plain wrapper and the button accessor returns null for it.
  EXPECT_FALSE(GetObservableButton(Find("root")));  // a plain wrapper
  // A null control yields no wrapper.
  EXPECT_EQ(registry.Get(nullptr), nullptr);
}

TEST_F(ObservableTest, BindingClickTwiceKeepsTheSecondAndTheWindowStillHearsIt) {
  Build("layout_geometry.xml");
  int first = 0, second = 0;
  ASSERT_TRUE(BindClick(manager_.get(), "fixed_btn", [&] { ++first; }));
  // The second BindClick replaces the first handler instead of adding to it.
  ASSERT_TRUE(BindClick(manager_.get(), "fixed_btn", [&] { ++second; }));
  host_->ClickControl(Find("fixed_btn"));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // The notifier still counts one click, so binding does not swallow the window's notification.
  EXPECT_EQ(notifier_.Count("click"), 1);
  // Binding fails both for an unknown name and for a control that is not a button, such as the
  // root layout.
  EXPECT_FALSE(BindClick(manager_.get(), "no_such_control", [] {}));
  EXPECT_FALSE(BindClick(manager_.get(), "root", [] {}));
}

TEST_F(ObservableTest, GroupSelectChangedGetsTheOptionThatChanged) {
  Build("layout_geometry.xml");
  Find<CTabLayoutUI>("tabs")->SelectItem(1);
  std::vector<COptionUI*> changed;
  ASSERT_TRUE(
      BindGroupSelectChanged(manager_.get(), "g", [&](COptionUI* o) { changed.push_back(o); }));
  EXPECT_FALSE(BindGroupSelectChanged(manager_.get(), "missing", [](COptionUI*) {}));
  host_->ClickControl(Find("opt_c"));
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], Find("opt_c"));
  // Click and select-changed both work on the option's wrapper.
  int clicks = 0;
  // A click handler on the option's wrapper runs alongside the group handler: one click on opt_b
  // reaches both.
  GetObservableOption(Find("opt_b"))->OnClick([&](TNotifyUI&) { ++clicks; });
  host_->ClickControl(Find("opt_b"));
  EXPECT_EQ(clicks, 1);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[1], Find("opt_b"));
}

TEST_F(ObservableTest, WrapperGoesWithItsControl) {
  Build("layout_geometry.xml");
  auto& registry = ObservableRegistry::GetInstance();
  size_t before = registry.size();
  auto* root = Find<CContainerUI>("root");
  // The button is created bare and added after the build, so its wrapper is only made when first
  // asked for.
  auto* extra = new CButtonUI;
  root->Add(extra);
  int clicks = 0, destroyed = 0;
  GetObservableButton(extra)->OnClick([&](TNotifyUI&) { ++clicks; });
  registry.Get(extra)->AddDestroyListener([&] { ++destroyed; });
  registry.Get(extra)->AddDestroyListener([&] { ++destroyed; });  // both kept
  EXPECT_EQ(registry.size(), before + 1);
  // Removing the button from the layout fires both destroy listeners and takes its wrapper out of
  // the registry.
  root->Remove(extra);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(registry.size(), before);
  // A new control gets a fresh wrapper without the old handlers.
  auto* again = new CButtonUI;
  root->Add(again);
  manager_->Render();
  ObservableButton* fresh = GetObservableButton(again);
  ASSERT_TRUE(fresh);
  host_->ClickControl(again);
  // The handler bound through the removed button's wrapper does not reach the new button.
  EXPECT_EQ(clicks, 0);
}

TEST_F(ObservableTest, EventHandlerReturningFalseStopsTheControl) {
  Build("layout_geometry.xml");
  auto* btn = Find<CButtonUI>("fixed_btn");
  // A button-down handler that returns false stops the button's own handling, so no click
  // notification follows.
  ObservableRegistry::GetInstance().Get(btn)->OnEvent(UIEVENT_BUTTONDOWN,
                                                      [](TEventUI&) { return false; });
  host_->ClickControl(btn);
  EXPECT_EQ(notifier_.Count("click"), 0);
  ObservableRegistry::GetInstance().Get(btn)->OnEvent(UIEVENT_BUTTONDOWN, nullptr);
  TEventUI event;
  event.Type = UIEVENT_BUTTONDOWN;
  // After a null handler is stored for the same event, the button's Event call throws
  // std::bad_function_call.
  EXPECT_THROW(btn->Event(event), std::bad_function_call);
}

TEST(DelegateCallbackTest, IdentityCopyAndInvoke) {
  int calls = 0;
  CDelegateCallback a([&](void*) {
    ++calls;
    return true;
  });
  CDelegateCallback b([&](void*) { return false; });
  // Equals compares identity: two different lambdas differ, while a copy equals its source and
  // calls the same function.
  EXPECT_FALSE(a.Equals(b));
  std::unique_ptr<CDelegateBase> copy(a.Copy());
  EXPECT_TRUE(copy->Equals(a));
  EXPECT_TRUE((*copy)(nullptr));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(b(nullptr));
  // Two callbacks made with WithNullIdentity compare equal to each other.
  EXPECT_TRUE(CDelegateCallback::WithNullIdentity(nullptr).Equals(
      CDelegateCallback::WithNullIdentity(nullptr)));
  CDelegateCallback empty(nullptr);
  // A callback built from nullptr throws std::bad_function_call when invoked.
  EXPECT_THROW(empty(nullptr), std::bad_function_call);
  bool (*plain)(void*) = [](void*) { return true; };
  CDelegateCallback from_function(plain);
  // Built from a plain function pointer, the callback reports that pointer as its function.
  EXPECT_EQ(from_function.GetFn(), reinterpret_cast<void*>(plain));
}

TEST(RichEditWrapperTest, TextChangedThroughTheWrapper) {
  // A paint manager with only an initial size and no window is enough for the rich edit. SetText
  // raises the text-changed notification through the wrapper before it returns.
  CPaintManagerUI pm;
  auto* edit = new CRichEditUI;
  pm.SetInitSize({100, 30});
  pm.AttachDialog(edit);
  std::string seen;
  GetObservableRichEdit(edit)->OnTextChanged(
      [&](TNotifyUI& msg) { seen = msg.pSender->GetText(); });
  edit->SetText("abc");
  EXPECT_EQ(seen, "abc");
}

}  // namespace
}  // namespace ui
