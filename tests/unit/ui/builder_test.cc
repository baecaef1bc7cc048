/*
 * Tests that the dialog builder turns XML layouts into control trees, checking window attributes,
 * fonts, styles, class defaults, includes, custom classes from the factory, and error messages
 * that name the file and element. BuildError builds from a string into its own paint manager and
 * checks that a root and an error never come back together or both missing. The other tests build
 * through the fixture's Build and then query the manager it fills.
 */
#include "ui/dialogbuilder.h"

#include "ui/button.h"
#include "ui/container.h"
#include "ui/controlfactory.h"
#include "uitestutil.h"

namespace ui {
namespace {

class BuilderTest : public UiWindowTest {
 protected:
  // Builds from text; returns the error ("" on success).
  std::string BuildError(const std::string& xml) {
    // A throwaway manager keeps these string builds from touching the fixture's window.
    CPaintManagerUI pm;
    CDialogBuilder builder;
    std::string error;
    // The unique_ptr frees a successfully built root when the helper returns.
    std::unique_ptr<CControlUI> root(builder.CreateFromString(xml, "test.xml", &pm, &error));
    if (root)
      EXPECT_TRUE(error.empty());
    else
      EXPECT_FALSE(error.empty());
    return error;
  }
};

TEST_F(BuilderTest, WindowAttributesFontsStylesDefaultsAndIncludes) {
  Build("layout_geometry.xml");
  // These sizes come from the window element's attributes in layout_geometry.xml.
  EXPECT_EQ(manager_->GetInitSize(), (gfx::Size{400, 300}));
  EXPECT_EQ(manager_->GetCaptionRect(), (gfx::Rect{0, 0, 0, 40}));
  EXPECT_EQ(manager_->GetRoundCorner(), (gfx::Size{16, 16}));
  // The include named with other case and a backslash found the fonts file.
  EXPECT_TRUE(manager_->HasFont(209));
  // Font 209 is only known if the include was found, so its bold flag and size prove the fonts
  // file was read.
  EXPECT_TRUE(manager_->GetFont(209).bold);
  EXPECT_EQ(manager_->GetFont(209).size, 24);
  EXPECT_TRUE(manager_->GetFont(402).underline);
  EXPECT_EQ(manager_->GetDefaultFont().size, 12);
  // Style by name, and the class default for labels.
  EXPECT_EQ(Find("fixed_btn")->GetBkColor(), 0xFF3F8DF8u);
  // The hot background color comes from the named style, not from the element.
  EXPECT_EQ(Find<CButtonUI>("fixed_btn")->GetHotBkColor(), 0xFF5FA0FFu);
  EXPECT_EQ(Find<CLabelUI>("stretch_label")->GetTextColor(), 0xFF112233u);
}

TEST_F(BuilderTest, MalformedLayoutsNameFileAndElement) {
  // An unclosed document fails parsing, and the message starts with the file name passed in.
  EXPECT_NE(BuildError("<Window><VerticalLayout>").find("test.xml: not well-formed"),
            std::string::npos);
  std::string e = BuildError("<Window><VerticalLayout><Bogus name='x'/></VerticalLayout></Window>");
  EXPECT_NE(e.find("test.xml"), std::string::npos);
  EXPECT_NE(e.find("Bogus"), std::string::npos);
  // The message gives the element's full path from Window down.
  EXPECT_NE(e.find("/Window/VerticalLayout/Bogus"), std::string::npos);
  EXPECT_NE(BuildError("<Window><Label><Label/></Label></Window>").find("cannot hold"),
            std::string::npos);
  EXPECT_NE(BuildError("<Window><Include source='nope.xml'/><Label/></Window>").find("nope.xml"),
            std::string::npos);
  EXPECT_NE(BuildError("<Window><Label/><Label/></Window>").find("one root"), std::string::npos);
  EXPECT_NE(BuildError("<Window size='1,1'/>").find("no control"), std::string::npos);
  EXPECT_NE(BuildError("").find("test.xml"), std::string::npos);
  // Unparseable attribute values are not errors, and the build still succeeds.
  EXPECT_EQ(BuildError("<Window><Label text='ok' width='abc' bkcolor='#zz'/></Window>"), "");
  // Three hundred nested layouts must be refused with a depth error rather than built.
  std::string deep = "<Window>";
  for (int i = 0; i < 300; ++i)
    deep += "<VerticalLayout>";
  for (int i = 0; i < 300; ++i)
    deep += "</VerticalLayout>";
  deep += "</Window>";
  EXPECT_NE(BuildError(deep).find("too deeply"), std::string::npos);
}

TEST_F(BuilderTest, CustomClassesThroughTheFactory) {
  struct CMyThingUI : CButtonUI {
    std::string_view GetClass() const override { return "ButtonUI"; }
  };
  // The layout tag MyThing must resolve to this registered constructor. The dynamic_cast below
  // proves it, even though GetClass reports a built-in class name.
  CControlFactory::GetInstance()->RegistControl("CMyThingUI", [] { return new CMyThingUI; });
  CPaintManagerUI pm;
  CDialogBuilder builder;
  std::string error;
  std::unique_ptr<CControlUI> root(builder.CreateFromString(
      "<Window><HorizontalLayout><MyThing name='thing' text='t'/></HorizontalLayout></Window>",
      "t.xml", &pm, &error));
  ASSERT_TRUE(root) << error;
  // AttachDialog takes the root, so the unique_ptr gives up ownership first.
  pm.AttachDialog(root.release());
  CControlUI* thing = pm.FindControl("thing");
  ASSERT_TRUE(thing);
  EXPECT_TRUE(dynamic_cast<CMyThingUI*>(thing));
  EXPECT_EQ(thing->GetText(), "t");
}

TEST_F(BuilderTest, StyleNamedBeforeJoiningAWindowAppliesOnJoining) {
  Build("layout_geometry.xml");
  auto* btn = new CButtonUI;
  btn->SetAttribute("style", "blue_button");
  // A style named before the control joins a window has nothing to look up yet, so the color stays
  // 0.
  EXPECT_EQ(btn->GetBkColor(), 0u);
  Find<CContainerUI>("row")->Add(btn);
  // Adding to a container in the built window applies the pending style.
  EXPECT_EQ(btn->GetBkColor(), 0xFF3F8DF8u);
  // An unknown style name leaves the colors from the earlier style in place.
  btn->SetAttribute("style", "no_such_style");  // unknown: nothing changes
  EXPECT_EQ(btn->GetBkColor(), 0xFF3F8DF8u);
}

TEST_F(BuilderTest, MissingLayoutFileIsAnError) {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  std::string error;
  // A missing layout file makes Create fail, and the error names the file.
  EXPECT_FALSE(builder.Create("MainWindow.xml", &pm, &error));
  EXPECT_NE(error.find("MainWindow.xml"), std::string::npos);
}

}  // namespace
}  // namespace ui
