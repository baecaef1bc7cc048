#include "ui/attributetable.h"

#include <gtest/gtest.h>

#include "ui/button.h"

namespace ui {
namespace {

// A control of another layer declaring its own attributes over a toolkit button.
class CTintedButtonUI : public CButtonUI {
 public:
  void SetAttribute(std::string_view name, std::string_view value) override {
    static const AttributeTable<CTintedButtonUI> kAttributes{
        {"caption", &CTintedButtonUI::SetCaption},
        {"tint", ParseColor, SetMember(&CTintedButtonUI::tint_)},
        {kAnyCase, "glow", ParseFloat, [](CTintedButtonUI& c, float v) { c.glow_ = v; }},
    };
    if (!kAttributes.Apply(*this, name, value))
      CButtonUI::SetAttribute(name, value);
  }
  void SetCaption(std::string_view caption) { caption_ = std::string(caption); }

  std::string caption_;
  gfx::Color tint_ = 0;
  float glow_ = 0;
};

TEST(AttributeTableTest, OwnNamesAreParsedAndTheRestReachTheBaseClasses) {
  CTintedButtonUI button;
  button.ApplyAttributeList(
      R"(caption="Go" tint="#FF102030" GLOW="1.5" hotbkcolor="#FF00FF00" width="40" name="b")");
  EXPECT_EQ(button.caption_, "Go");
  EXPECT_EQ(button.tint_, 0xFF102030u);
  EXPECT_FLOAT_EQ(button.glow_, 1.5f);             // any case where the entry says so
  EXPECT_EQ(button.GetHotBkColor(), 0xFF00FF00u);  // the button's table
  EXPECT_EQ(button.GetFixedWidth(), 40);           // the control's table
  EXPECT_EQ(button.GetName(), "b");

  // Other names match exactly; unknown ones change nothing.
  button.SetAttribute("Caption", "changed");
  button.SetAttribute("nosuchattribute", "1");
  EXPECT_EQ(button.caption_, "Go");
}

}  // namespace
}  // namespace ui
