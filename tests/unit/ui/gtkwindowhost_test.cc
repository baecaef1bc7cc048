// The GTK window host's rules that need no display.
#include "ui/gtkwindowhost.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "ui/resourcemanager.h"

namespace ui {
namespace {

// Rows are (device scale, Xft DPI, expected). A negative Xft DPI counts as 96, and the product is
// kept within 96 to 192. So 2 × 120 = 240 gives 192, 0 × 96 = 0 gives 96, and 1 × 72 gives 96.
TEST(GtkWindowHostScaleTest, MonitorDpiIsDeviceScaleTimesXftDpiWithin96And192) {
  const struct {
    int device_scale;
    double xft_dpi;
    int dpi;
  } cases[] = {{1, -1, 96},  {1, 96, 96},   {1, 120, 120}, {1, 144, 144}, {1, 168, 168},
               {2, -1, 192}, {2, 120, 192}, {1, 250, 192}, {0, -1, 96},   {1, 72, 96}};
  for (const auto& c : cases)
    EXPECT_EQ(GtkWindowHost::ComputeDpi(c.device_scale, c.xft_dpi), c.dpi)
        << c.device_scale << " x " << c.xft_dpi;
}

class MissingLayoutWindow : public WindowImplBase {
 public:
  std::string GetWindowClassName() const override { return "MissingLayoutWindow"; }
  std::string GetSkinFile() override { return "no_such_layout.xml"; }
};

TEST(GtkWindowHostDeathTest, LayoutThatCannotBeBuiltEndsTheProgramWithCode1) {
  // Set before EXPECT_EXIT, so the child process that runs the block starts with this path.
  CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
  // The block runs in a child process, so unsetting the display variables touches only the child.
  // The child must exit with code 1 and print a message matching the pattern to standard error.
  EXPECT_EXIT(
      {
        // No display: the message goes to standard error.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        MissingLayoutWindow window;
        GtkWindowHost host;
        host.OpenOrExit(&window, nullptr, "missing");
      },
      ::testing::ExitedWithCode(1), "Failed to load resource file.*no_such_layout\\.xml");
}

}  // namespace
}  // namespace ui
