/*
 * Tests the view builder. A row is built from nested child expressions in which null children are
 * skipped and ChildIf calls its factory only when its condition holds. An extended class is taken
 * from the control factory once it is registered there. A RichEditEx reports text changes to its
 * callback once attached to a paint manager.
 */
#include "custom_control/viewbuilder.h"

#include <gtest/gtest.h>

#include "ui/button.h"
#include "ui/combo.h"
#include "ui/controlfactory.h"
#include "ui/layouts.h"
#include "ui/paintmanager.h"
#include "ui/richedit.h"

namespace {

TEST(ViewBuilderTest, RowsFromNestedExpressions) {
  // factory_called records whether ChildIf ran its lambda; it must stay false for the false
  // condition.
  bool factory_called = false;
  HorizontalLayout row;
  row.AddChildren({Label("res_range").control, nullptr,
                   ChildIf(false,
                           [&]() -> ui::CControlUI* {
                             factory_called = true;
                             return new ui::CLabelUI;
                           }),
                   ComboEx("pick").control, OptionEx().control});
  // owner takes the row's control, so the children it holds are freed with it.
  std::unique_ptr<ui::CControlUI> owner(row.control);
  auto* layout = static_cast<ui::CContainerUI*>(row.control->GetInterface("Container"));
  // Five entries give three children, because the null one and ChildIf(false) add nothing.
  ASSERT_EQ(layout->GetCount(), 3);
  EXPECT_FALSE(factory_called);
  EXPECT_EQ(layout->GetItemAt(0)->GetText(), "res_range");
  EXPECT_EQ(layout->GetItemAt(0)->GetClass(), "LabelUI");
  EXPECT_EQ(layout->GetItemAt(1)->GetClass(), "ComboUI");
  EXPECT_EQ(layout->GetItemAt(1)->GetText(), "pick");
  EXPECT_EQ(layout->GetItemAt(2)->GetClass(), "OptionUI");
  std::unique_ptr<ui::CControlUI> made(ChildIf(true, [] { return new ui::CLabelUI; }));
  EXPECT_TRUE(made);
}

TEST(ViewBuilderTest, ExtendedClassesComeFromTheFactoryOnceRegistered) {
  // A local type lets the dynamic_cast show that the factory's function made the control.
  struct COptionExUI : ui::COptionUI {};
  ui::CControlFactory::GetInstance()->RegistControl("COptionExUI", [] { return new COptionExUI; });
  std::unique_ptr<ui::CControlUI> option(OptionEx().control);
  EXPECT_TRUE(dynamic_cast<COptionExUI*>(option.get()));
  // The entry is set back to null before the local type goes out of scope.
  ui::CControlFactory::GetInstance()->RegistControl("COptionExUI", nullptr);
}

TEST(ViewBuilderTest, RichEditExReportsTextChanges) {
  ui::CPaintManagerUI pm;
  pm.SetInitSize({100, 30});
  std::string seen;
  RichEditEx edit("12");
  edit.OnTextChanged([&](ui::TNotifyUI& msg) { seen = msg.pSender->GetText(); });
  // The edit is attached to the paint manager before its text changes, and the callback then reads
  // the new text "345" from the sender.
  pm.AttachDialog(edit.control);
  EXPECT_EQ(edit.control->GetText(), "12");
  edit.control->SetText("345");
  EXPECT_EQ(seen, "345");
}

}  // namespace
