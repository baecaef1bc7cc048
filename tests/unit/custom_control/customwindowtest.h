#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "custom_control/customcontrols.h"
#include "gfx/canvas.h"
#include "gfx/image.h"
#include "support/scopedtempdir.h"
#include "ui/dialogbuilder.h"
#include "ui/offscreenhost.h"
#include "ui/paintmanager.h"
#include "ui/resourcemanager.h"
#include "ui/timerservice.h"

// A window built from a layout text, rendered without a display, with image files written into
// a scratch resource folder.
class CustomWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCustomControls();
    dir_ = temp_.path();
    ui::CResourceManager::GetInstance().Reset();
    ui::CResourceManager::GetInstance().SetResourcePath(dir_);
  }
  void TearDown() override {
    canvas_.reset();
    manager_.reset();
    host_.reset();
    ui::CResourceManager::GetInstance().Reset();
  }

  // A PNG of one colour, or of two halves (left `color`, right `right`) when `right` is set.
  void WriteImage(const std::string& name, int w, int h, gfx::Color color, gfx::Color right = 0) {
    auto image = gfx::Image::Create(w, h);
    image->Clear(color);
    if (right) {
      for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) {
          uint8_t* p = image->data() + y * image->stride() + x * 4;
          uint32_t a = right >> 24;
          auto pm = [&](uint32_t c) { return static_cast<uint8_t>((c & 0xff) * a / 255); };
          p[0] = pm(right), p[1] = pm(right >> 8), p[2] = pm(right >> 16), p[3] = a;
        }
      image->MarkDirty();
    }
    std::ofstream(dir_ / name, std::ios::binary) << image->EncodePng();
  }
  void WriteFile(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Builds `<Window size=...>body</Window>` and renders it.
  void Build(const std::string& body, int width = 200, int height = 200, int dpi = 96) {
    manager_ = std::make_unique<ui::CPaintManagerUI>();
    host_ = std::make_unique<ui::OffscreenHost>(manager_.get());
    manager_->Init(host_.get(), &timers_);
    manager_->SetDPI(dpi);
    std::string xml = "<Window size=\"" + std::to_string(width) + "," + std::to_string(height) +
                      "\">" + body + "</Window>";
    ui::CDialogBuilder builder;
    std::string error;
    ui::CControlUI* root = builder.CreateFromString(xml, "test.xml", manager_.get(), &error);
    ASSERT_TRUE(root) << error;
    manager_->AttachDialog(root);
    Render();
  }
  gfx::Image* Render() { return manager_->Render(); }
  // A canvas over the window's off-screen image, for drawing outside a paint pass.
  gfx::Canvas& WindowCanvas() {
    if (!canvas_ || canvas_->target() != manager_->GetOffscreenImage())
      canvas_ = std::make_unique<gfx::Canvas>(manager_->GetOffscreenImage());
    return *canvas_;
  }
  gfx::Color Pixel(int x, int y) const { return manager_->GetOffscreenImage()->PixelAt(x, y); }
  uint8_t Alpha(int x, int y) const { return gfx::ColorA(Pixel(x, y)); }
  template <typename T = ui::CControlUI>
  T* Find(const std::string& name) {
    ui::CControlUI* c = manager_->FindControl(name);
    EXPECT_TRUE(c) << name;
    return static_cast<T*>(c);
  }

  test_support::ScopedTempDir temp_;
  std::filesystem::path dir_;
  ui::ManualTimerService timers_;
  std::unique_ptr<ui::CPaintManagerUI> manager_;
  std::unique_ptr<ui::OffscreenHost> host_;
  std::unique_ptr<gfx::Canvas> canvas_;
};

// Channels of a colour as a readable triple for failure messages.
inline std::string Describe(gfx::Color c) {
  char buf[16];
  snprintf(buf, sizeof buf, "%08X", c);
  return buf;
}
