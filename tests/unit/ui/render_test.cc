#include <filesystem>
#include <fstream>

#include "gfx/canvas.h"
#include "support/scopedtempdir.h"
#include "ui/button.h"
#include "ui/layouts.h"
#include "uitestutil.h"

namespace ui {
namespace {

// Notes the canvas each paint pass hands it.
class CanvasProbeUI : public CControlUI {
 public:
  bool DoPaint(gfx::Canvas& canvas, const Rect& paint, CControlUI* stop) override {
    seen = &canvas;
    return CControlUI::DoPaint(canvas, paint, stop);
  }
  gfx::Canvas* seen = nullptr;
};

TEST(RenderWindowTest, ControlsPaintOnTheWindowsOneCanvasWhichFollowsTheImage) {
  CPaintManagerUI pm;
  OffscreenHost host(&pm);
  pm.Init(&host, nullptr);
  pm.SetInitSize({100, 100});
  auto* probe = new CanvasProbeUI;
  pm.AttachDialog(probe);
  pm.Render();
  gfx::Canvas* first = probe->seen;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->target(), pm.GetOffscreenImage());
  probe->Invalidate();
  probe->seen = nullptr;
  pm.Render();
  EXPECT_EQ(probe->seen, first);  // kept between passes

  pm.SetClientSize({120, 90});
  pm.Render();
  ASSERT_TRUE(probe->seen);
  EXPECT_EQ(probe->seen->target(), pm.GetOffscreenImage());
  EXPECT_EQ(probe->seen->target()->width(), 120);
}

// Invalidates itself while it paints, as an animation does for its next frame.
class SelfInvalidatingUI : public CControlUI {
 public:
  bool DoPaint(gfx::Canvas& canvas, const Rect& paint, CControlUI* stop) override {
    if (invalidate_while_painting)
      Invalidate();
    return CControlUI::DoPaint(canvas, paint, stop);
  }
  bool invalidate_while_painting = false;
};

TEST(RenderWindowTest, TheLayoutPassOfAFrameAsksTheHostForNoOtherFrame) {
  CResourceManager::GetInstance().Reset();
  CPaintManagerUI pm;
  OffscreenHost host(&pm);
  pm.Init(&host, nullptr);
  CDialogBuilder builder;
  std::string error;
  // Float controls are placed (and invalidated) by the layout pass of the first frame.
  CControlUI* root = builder.CreateFromString(
      "<Window size='100,100'><VerticalLayout bkcolor='#FF202226'>"
      "  <Control float='true' pos='10,10,30,30' bkcolor='#FFFF0000'/>"
      "  <Control height='20' bkcolor='#FF00FF00'/>"
      "</VerticalLayout></Window>",
      "t.xml", &pm, &error);
  ASSERT_TRUE(root) << error;
  pm.AttachDialog(root);
  host.invalidated_ = {};
  gfx::Image* image = pm.Render();
  ASSERT_TRUE(image);
  EXPECT_TRUE(host.invalidated_.IsEmpty()) << "a second frame would follow the first";
  EXPECT_EQ(image->PixelAt(20, 20), 0xFFFF0000u);  // yet the float control is in this frame
  EXPECT_TRUE(pm.GetInvalidRect().IsEmpty());

  // What invalidates itself while painting still gets its next frame.
  auto* animated = new SelfInvalidatingUI;
  animated->SetFixedHeight(10);
  static_cast<CContainerUI*>(root)->Add(animated);
  pm.Render();
  animated->invalidate_while_painting = true;
  animated->Invalidate();
  host.invalidated_ = {};
  pm.Render();
  EXPECT_EQ(host.invalidated_, animated->GetPos());
}

TEST(RenderWindowTest, ColoursAlphaAndRoundedWindowCorners) {
  CResourceManager::GetInstance().Reset();
  CResourceManager::GetInstance().SetResourcePath(QUILLOR_UI_FIXTURES);
  CPaintManagerUI pm;
  OffscreenHost host(&pm);
  pm.Init(&host, nullptr);
  CDialogBuilder builder;
  std::string error;
  CControlUI* root = builder.CreateFromString(
      "<Window size='100,100' roundcorner='20,20'>"
      "<VerticalLayout bkcolor='#FF202226'>"
      "  <Control height='20' bkcolor='#800000FF'/>"
      "  <Control height='20' bkcolor='#4650F0 90%'/>"
      "  <Control height='30' bkcolor='#FFFF0000' borderround='20,20' bordersize='2' "
      "bordercolor='#FF00FF00'/>"
      "  <Control height='10' bkcolor='#FF000000' bkcolor2='#FFFFFFFF' gradient='hor'/>"
      "</VerticalLayout></Window>",
      "t.xml", &pm, &error);
  ASSERT_TRUE(root) << error;
  pm.AttachDialog(root);
  gfx::Image* image = pm.Render();
  ASSERT_TRUE(image);
  // Window corner outside the rounded shape is transparent; the middle is the background.
  EXPECT_EQ(gfx::ColorA(image->PixelAt(0, 0)), 0);
  EXPECT_EQ(image->PixelAt(50, 95), 0xFF202226u);
  // A half-transparent blue over the background.
  gfx::Color blended = image->PixelAt(50, 10);
  EXPECT_EQ(gfx::ColorA(blended), 255);
  EXPECT_NEAR(gfx::ColorB(blended), (0xFF + 0x26) / 2, 2);
  // "#4650F0 90%" is alpha 229.
  gfx::Color ninety = image->PixelAt(50, 30);
  EXPECT_NEAR(gfx::ColorR(ninety), (0x46 * 229 + 0x20 * 26) / 255, 2);
  // Rounded control: its corner shows the background, its middle red, its edge the border.
  EXPECT_EQ(image->PixelAt(0, 40), 0xFF202226u);
  EXPECT_EQ(image->PixelAt(50, 55), 0xFFFF0000u);
  EXPECT_EQ(image->PixelAt(50, 40), 0xFF00FF00u);
  // Horizontal gradient from black to white.
  EXPECT_LT(gfx::ColorR(image->PixelAt(2, 75)), 0x20);
  EXPECT_GT(gfx::ColorR(image->PixelAt(97, 75)), 0xE0);
  // Only what was invalidated is repainted.
  pm.GetRoot()->SetBkColor(0xFF00FF00);
  EXPECT_FALSE(pm.GetInvalidRect().IsEmpty());
  pm.Render();
  EXPECT_TRUE(pm.GetInvalidRect().IsEmpty());
  CResourceManager::GetInstance().Reset();
}

class ImageDescriptorRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    // 20x20: left half red, right half blue.
    auto image = gfx::Image::Create(20, 20);
    gfx::Canvas canvas(image.get());
    gfx::Paint red, blue;
    red.color = 0xFFFF0000;
    blue.color = 0xFF0000FF;
    canvas.DrawRect({0, 0, 10, 20}, red);
    canvas.DrawRect({10, 0, 20, 20}, blue);
    std::ofstream(dir_ / "halves.png", std::ios::binary) << image->EncodePng();
    CResourceManager::GetInstance().Reset();
    CResourceManager::GetInstance().SetResourcePath(dir_);
    pm_.SetInitSize({100, 100});
    control_ = new CControlUI;
    pm_.AttachDialog(control_);
  }
  void TearDown() override { CResourceManager::GetInstance().Reset(); }
  gfx::Image* Draw(const std::string& descriptor) {
    control_->SetBkImage(descriptor);
    pm_.Invalidate();
    return pm_.Render();
  }
  test_support::ScopedTempDir temp_;
  std::filesystem::path dir_;
  CPaintManagerUI pm_;
  CControlUI* control_;
};

TEST_F(ImageDescriptorRenderTest, DestSourceFadeAndCorner) {
  gfx::Image* image = Draw("halves.png");
  EXPECT_EQ(image->PixelAt(10, 50), 0xFFFF0000u);  // stretched over the control
  EXPECT_EQ(image->PixelAt(90, 50), 0xFF0000FFu);

  image = Draw("file='halves.png' dest='10,10,30,30'");
  EXPECT_EQ(gfx::ColorA(image->PixelAt(5, 5)), 0);
  EXPECT_EQ(image->PixelAt(12, 20), 0xFFFF0000u);
  EXPECT_EQ(image->PixelAt(28, 20), 0xFF0000FFu);
  EXPECT_EQ(gfx::ColorA(image->PixelAt(35, 20)), 0);

  image = Draw("file='halves.png' source='10,0,20,20'");
  EXPECT_EQ(image->PixelAt(5, 50), 0xFF0000FFu);  // only the blue half

  image = Draw("file='halves.png' fade='128'");
  EXPECT_NEAR(gfx::ColorA(image->PixelAt(50, 50)), 128, 1);

  // Corners of 9 pixels keep their size: the red column stays 9 wide at the left.
  image = Draw("file='halves.png' corner='9,0,9,0'");
  EXPECT_EQ(image->PixelAt(4, 50), 0xFFFF0000u);
  EXPECT_EQ(image->PixelAt(95, 50), 0xFF0000FFu);

  image = Draw("file='halves.png' size='10,10' align='center|vcenter'");
  EXPECT_EQ(gfx::ColorA(image->PixelAt(40, 40)), 0);
  EXPECT_EQ(image->PixelAt(46, 50), 0xFFFF0000u);
  EXPECT_EQ(image->PixelAt(53, 50), 0xFF0000FFu);

  image = Draw("file='missing.png'");
  EXPECT_EQ(gfx::ColorA(image->PixelAt(50, 50)), 0);
}

TEST_F(ImageDescriptorRenderTest, SvgRasterisedAtDestinationSize) {
  std::filesystem::copy_file(std::filesystem::path(QUILLOR_UI_FIXTURES) / "icon.svg",
                             dir_ / "icon.svg");
  gfx::Image* image = Draw("file='icon.svg' dest='0,0,40,40'");
  EXPECT_EQ(image->PixelAt(39, 39), 0xFF00FF00u);
  EXPECT_EQ(gfx::ColorA(image->PixelAt(41, 41)), 0);
  EXPECT_TRUE(pm_.GetImage("icon.svg", 40, 40));
  EXPECT_EQ(pm_.GetImage("icon.svg")->width(), 10);
  pm_.SetDPI(192);
  EXPECT_EQ(pm_.GetImage("icon.svg")->width(), 20);  // own size times the scale
}

}  // namespace
}  // namespace ui
