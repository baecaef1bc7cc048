// What assistive technology is told of controls: roles, names, states, an entry's text and caret,
// and the changes the window host passes on.
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/richedit.h"

#include "uitestutil.h"

namespace ui {
namespace {

// Every test starts from the keyboard layout. Assertions look controls up by name and either read
// what they expose to assistive technology or count what the host recorded.
class AccessibilityTest : public UiWindowTest {
 protected:
  void SetUp() override {
    UiWindowTest::SetUp();
    Build("layout_keyboard.xml");
    // Whatever building the layout recorded is dropped, so each count below reflects only the
    // test's own calls.
    host_->accessible_events_.clear();
  }
  // Counts recorded events of one kind for the named control, or for events recorded with no
  // control when name is null. Each match adds the bool result, 1 per hit.
  int EventCount(const char* name, AccessibleEvent event) {
    int n = 0;
    for (auto& [control, e] : host_->accessible_events_)
      n += e == event && control == (name ? Find(name) : nullptr);
    return n;
  }
};

TEST_F(AccessibilityTest, RolesAndNamesFollowTheControlKindAndWhatIsBesideIt) {
  struct Case {
    const char* control;
    AccessibleRole role;
    const char* name;
  };
  // The empty names of root and icon check that a panel and a role-less control get no name at
  // all.
  const Case cases[] = {
      {"root", AccessibleRole::kPanel, ""},
      {"icon", AccessibleRole::kNone, ""},
      {"mode_a", AccessibleRole::kRadioButton, "A"},
      {"switch", AccessibleRole::kToggleButton, "Enabled"},  // no text: the label before
      {"save", AccessibleRole::kPushButton, "Save"},
      {"name_label", AccessibleRole::kLabel, "Server name"},
      // Before the group the entry opens; never the text typed.
      {"name_edit", AccessibleRole::kText, "Server name"},
      {"secret_edit", AccessibleRole::kPasswordText, "Password"},  // its placeholder
      {"choice", AccessibleRole::kComboBox, "Difficulty"},
      {"easy", AccessibleRole::kListItem, "Easy"},
      {"dialog", AccessibleRole::kDialog, "Really?"},  // named by its message
      {"dialog_close", AccessibleRole::kPushButton, "Close"},
  };
  // Text is typed before checking, so the name_edit case proves the name ignores the entry's
  // content.
  Find<CRichEditUI>("name_edit")->SetText("typed");
  // Shown first, so the dialog and its close button are asked in their open state.
  Find("dialog")->SetVisible(true);
  for (const Case& c : cases) {
    // The control name streamed after each check tells which case failed.
    EXPECT_EQ(Find(c.control)->GetAccessibleRole(), c.role) << c.control;
    EXPECT_EQ(Find(c.control)->GetAccessibleName(), c.name) << c.control;
  }
  auto* combo = Find<CComboUI>("choice");
  // ASSERT rather than EXPECT, so a missing list stops the test before the [0] below indexes an
  // empty vector.
  ASSERT_EQ(combo->GetAccessibleChildren().size(), 1u);
  EXPECT_EQ(combo->GetAccessibleChildren()[0]->GetAccessibleRole(), AccessibleRole::kList);
  EXPECT_EQ(combo->GetAccessibleAction(), "open");
  EXPECT_EQ(Find("save")->GetAccessibleAction(), "click");
  EXPECT_EQ(Find("name_label")->GetAccessibleAction(), "");
}

TEST_F(AccessibilityTest, StatesFollowTheControl) {
  // True only when all bits of flags are set, so flags checked together must all hold at once.
  auto has = [](CControlUI* c, uint32_t flags) {
    return (c->GetAccessibleStates() & flags) == flags;
  };
  EXPECT_TRUE(has(Find("mode_a"), kAccessibleCheckable | kAccessibleChecked | kAccessibleEnabled |
                                      kAccessibleShowing | kAccessibleFocusable));
  EXPECT_FALSE(has(Find("mode_b"), kAccessibleChecked));
  EXPECT_FALSE(has(Find("mode_off"), kAccessibleEnabled));
  EXPECT_FALSE(has(Find("dialog_ok"), kAccessibleShowing));
  EXPECT_TRUE(has(Find("dialog"), kAccessibleModal));
  EXPECT_TRUE(has(Find("name_edit"), kAccessibleEditable | kAccessibleSingleLine));
  // Turning on read-only must take away the editable bit while the entry stays single-line.
  Find<CRichEditUI>("name_edit")->SetReadOnly(true);
  EXPECT_FALSE(has(Find("name_edit"), kAccessibleEditable));
  auto* combo = Find<CComboUI>("choice");
  EXPECT_FALSE(has(combo, kAccessibleExpanded));
  // Opening the drop-down adds expanded, which was clear just above.
  combo->Activate();
  EXPECT_TRUE(has(combo, kAccessibleExpandable | kAccessibleExpanded));
  // Index 1 is "hard", so that item gains selected.
  combo->SelectItem(1);
  EXPECT_TRUE(has(Find("hard"), kAccessibleSelectable | kAccessibleSelected));
  Find("save")->SetFocus();
  EXPECT_TRUE(has(Find("save"), kAccessibleFocused));
}

TEST_F(AccessibilityTest, AMaskedEntryTellsOnlyHowManyCharactersItHolds) {
  auto* secret = Find<CRichEditUI>("secret_edit");
  // "hunter2é" is 8 characters but 9 bytes in UTF-8; eight stars show the mask counts characters.
  secret->SetText("hunter2é");
  EXPECT_EQ(secret->GetAccessibleText(), "********");
  EXPECT_EQ(secret->GetAccessibleName(), "Password");
  auto* plain = Find<CRichEditUI>("name_edit");
  plain->SetText("Pal wörld");
  EXPECT_EQ(plain->GetAccessibleText(), "Pal wörld");
  // The caret in characters, not bytes.
  plain->SetAccessibleSelection(2, 7);
  EXPECT_EQ(plain->GetAccessibleAnchor(), 2);
  EXPECT_EQ(plain->GetAccessibleCaret(), 7);
  // Characters 2 to 7 of "Pal wörld" are "l wör". Counted as bytes, ö would take two and the range
  // would end before r.
  EXPECT_EQ(plain->GetSelText(), "l wör");
}

TEST_F(AccessibilityTest, ChangesReachTheHost) {
  Find("mode_b")->SetFocus();
  EXPECT_EQ(EventCount("mode_b", AccessibleEvent::kFocus), 1);
  // Checking mode_b changes two controls, so each must report exactly one states event.
  Find<COptionUI>("mode_b")->Activate();
  EXPECT_EQ(EventCount("mode_a", AccessibleEvent::kStates), 1);  // no longer checked
  EXPECT_EQ(EventCount("mode_b", AccessibleEvent::kStates), 1);
  auto* edit = Find<CRichEditUI>("name_edit");
  edit->SetFocus();
  host_->TypeText("a");
  EXPECT_EQ(EventCount("name_edit", AccessibleEvent::kText), 1);
  // Moving the caret without typing gives a caret event, separate from the text event above.
  host_->Key(VK_LEFT);
  EXPECT_EQ(EventCount("name_edit", AccessibleEvent::kCaret), 1);
  Find("save")->SetEnabled(false);
  EXPECT_EQ(EventCount("save", AccessibleEvent::kStates), 1);
  Find("dialog")->SetVisible(true);
  // Showing the overlay changes root's children, not the dialog's own states.
  EXPECT_EQ(EventCount("root", AccessibleEvent::kChildren), 1);  // the overlay came
  Find("dialog_text")->SetText("Sure?");
  EXPECT_EQ(EventCount("dialog_text", AccessibleEvent::kName), 1);

  // Removed controls are reported with everything inside them.
  CControlUI* row = Find("row");
  static_cast<CContainerUI*>(row->GetParent())->Remove(row);
  // edit sits inside row, so finding it in removed_ proves descendants are reported along with the
  // removed control.
  EXPECT_NE(std::find(host_->removed_.begin(), host_->removed_.end(), edit), host_->removed_.end());
  // The removal is a second children change on root, after the overlay's.
  EXPECT_EQ(EventCount("root", AccessibleEvent::kChildren), 2);
}

TEST_F(AccessibilityTest, ActionsActLikeAUserOnlyWhereAUserCould) {
  // An accepted action sends the same click notification a user's click would.
  EXPECT_TRUE(manager_->DoAccessibleAction(Find("save")));
  EXPECT_EQ(notifier_.Count("click"), 1);
  EXPECT_FALSE(manager_->DoAccessibleAction(Find("name_label")));  // no action
  EXPECT_FALSE(manager_->DoAccessibleAction(Find("mode_off")));    // disabled
  // A drop-down's item is chosen as a click on it chooses it.
  EXPECT_TRUE(manager_->DoAccessibleAction(Find("hard")));
  // Choosing the "hard" item sets the combo's current selection to its index, 1.
  EXPECT_EQ(Find<CComboUI>("choice")->GetCurSel(), 1);
  Find("dialog")->SetVisible(true);
  // While the overlay is open, the control beneath it refuses actions.
  EXPECT_FALSE(manager_->DoAccessibleAction(Find("save")));  // under the open overlay
  EXPECT_TRUE(manager_->DoAccessibleAction(Find("dialog_ok")));
  // The count is only 2, so none of the refused calls sent a click.
  EXPECT_EQ(notifier_.Count("click"), 2);
}

}  // namespace
}  // namespace ui
