// The laid-out window as `quillor --dump-layout` prints it: sizes and positions of the layout at
// 100 percent, and the same window at 150 percent.
#include "tool_edit_pal_server/layoutdump.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "custom_control/customcontrols.h"
#include "resourceloader.h"
#include "ui/resourcemanager.h"

namespace {

// One control's rectangle in pixels and whether it is shown, as read from one line of the dump.
struct Box {
  int x, y, width, height;
  bool visible;
};

// view -> name -> rectangle
using Dump = std::map<std::string, std::map<std::string, Box>>;

// Runs the dump at the given scale and parses each output line as a separate JSON object. A later
// line with the same view and name replaces an earlier one, and a line that is not JSON throws.
Dump DumpAt(int percent) {
  std::ostringstream out;
  std::string error;
  EXPECT_TRUE(DumpWindowLayout(percent, out, &error)) << error;
  Dump dump;
  std::istringstream lines(out.str());
  std::string line;
  while (std::getline(lines, line)) {
    auto object = nlohmann::json::parse(line);
    dump[object["view"]][object["name"]] = {object["x"], object["y"], object["width"],
                                            object["height"], object["visible"]};
  }
  return dump;
}

// Custom controls are registered once per suite, while the resource manager is reset around each
// test so that every dump starts from a freshly loaded skin.
class LayoutDumpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCustomControls(); }
  void SetUp() override {
    ui::CResourceManager::GetInstance().Reset();
    LoadSkinPackage();
  }
  void TearDown() override { ui::CResourceManager::GetInstance().Reset(); }
};

TEST_F(LayoutDumpTest, ControlsSitWhereTheLayoutPutsThemAt100Percent) {
  Dump dump = DumpAt(100);
  // The view count is fixed: two pages plus eight overlays.
  ASSERT_EQ(dump.size(), 10u);  // two pages and eight overlays
  struct Case {
    const char* view;
    const char* name;
    Box box;
  };
  const Case cases[] = {
      {"page0", "closebtn", {560, 16, 20, 20, true}},
      {"page0", "confirm_button", {170, 500, 256, 44, true}},
      {"page0", "token_edit", {128, 293, 340, 30, true}},
      {"page1", "save_button", {52, 593, 492, 44, true}},
      {"page1", "reboot_btn", {166, 86, 122, 34, true}},
      {"popwarning_layout", "ok_button", {310, 392, 104, 32, true}},
      {"popwarning_layout", "close_warning", {466, 224, 20, 20, true}},
      {"floating_text", "floating_text", {250, 223, 294, 70, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.view) + " " + c.name);
    ASSERT_TRUE(dump[c.view].count(c.name));
    const Box& got = dump[c.view][c.name];
    EXPECT_EQ(got.width, c.box.width);
    EXPECT_EQ(got.height, c.box.height);
    EXPECT_EQ(got.x, c.box.x);
    EXPECT_EQ(got.y, c.box.y);
    EXPECT_EQ(got.visible, c.box.visible);
  }
  // Page 0 shows no overlay; each overlay's own view shows it.
  for (const char* overlay : kWindowOverlays) {
    // operator[] inserts a value-initialized Box for a name the view lacks, so a control absent
    // from page0 reads as not visible here.
    EXPECT_FALSE(dump["page0"][overlay].visible) << overlay;
    EXPECT_TRUE(dump[overlay][overlay].visible) << overlay;
  }
}

TEST_F(LayoutDumpTest, At150PercentEveryRectangleIsOneAndAHalfTimesAsLarge) {
  Dump normal = DumpAt(100);
  Dump large = DumpAt(150);
  ASSERT_EQ(normal.size(), large.size());
  for (const auto& [view, controls] : normal) {
    for (const auto& [name, box] : controls) {
      SCOPED_TRACE(view + " " + name);
      ASSERT_TRUE(large[view].count(name));
      const Box& scaled = large[view][name];
      // Each edge is scaled and rounded on its own: one pixel either way.
      EXPECT_NEAR(scaled.x, box.x * 1.5, 1.5);
      EXPECT_NEAR(scaled.y, box.y * 1.5, 1.5);
      EXPECT_NEAR(scaled.width, box.width * 1.5, 1.5);
      EXPECT_NEAR(scaled.height, box.height * 1.5, 1.5);
      EXPECT_EQ(scaled.visible, box.visible);
    }
  }
}

}  // namespace
