// The skin package linked into the executable: what it holds, its text tables and the sizes of
// its raster pictures.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "resourceloader.h"
#include "ui/resourcemanager.h"

extern const uint8_t kQuillorSkinPackage[];
extern const size_t kQuillorSkinPackageSize;

namespace {

// Every entry name of the linked package, read with the ZIP library the toolkit reads it with.
std::vector<std::string> PackageEntries() {
  std::vector<std::string> names;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source =
      zip_source_buffer_create(kQuillorSkinPackage, kQuillorSkinPackageSize, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    ADD_FAILURE() << "the skin package is no ZIP archive: " << zip_error_strerror(&error);
    if (source)
      zip_source_free(source);
    zip_error_fini(&error);
    return names;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
    names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
  zip_close(archive);
  zip_error_fini(&error);
  std::sort(names.begin(), names.end());
  return names;
}

class SkinPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::CResourceManager::GetInstance().Reset();
    LoadSkinPackage();
    ASSERT_TRUE(ui::CResourceManager::GetInstance().HasPackage());
  }
  void TearDown() override { ui::CResourceManager::GetInstance().Reset(); }
};

TEST_F(SkinPackageTest, HoldsExactlyTheFortyOneFilesAndTwoFolders) {
  const std::vector<std::string> expected_files = {
      "MainWindow_en.xml", "Font_en.xml", "language/en.xml", "language/zh-cn.xml", "pal.json",
      "PalWorldSettings1.ini", "PalWorldSettings2.ini", "PalWorldSettings3.ini",
      // raster pictures
      "window_bg_norr.png", "icon_norr.png", "login_btn_norr.png", "confirm_button.png",
      "save_setting_bg.png", "mode1_normal_en.png", "mode2_normal_en.png", "mode3_normal_en.png",
      "bgshadw.png", "bgshadw@125.png", "bgshadw@150.png", "bgshadw@175.png", "bgshadw@200.png",
      // vector pictures
      "blue_button_hover.svg", "blue_button_normal.svg", "close_hover.svg", "drop_normal.svg",
      "drop_select.svg", "option_normal.svg", "option_select.svg", "refresh_img.svg",
      "state_error.svg", "state_normal.svg", "state_warning.svg", "switcher_off_norr.svg",
      "switcher_on_norr.svg", "warning_icon.svg", "scrollbar/scrollbar_rail.svg",
      "scrollbar/scrollbar_rail2.svg", "scrollbar/scrollbar_rail_hover.svg",
      "scrollbar/scrollbar_rail_hover2.svg", "scrollbar/scrollbar_rail_hover_small.svg",
      "scrollbar/scrollbar_rail_small.svg"};
  ASSERT_EQ(expected_files.size(), 41u);
  std::vector<std::string> expected = expected_files;
  expected.push_back("language/");
  expected.push_back("scrollbar/");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(PackageEntries(), expected);

  // Each file is readable by name the way the program reads it, and none is empty.
  for (const std::string& name : expected_files) {
    std::string bytes;
    EXPECT_TRUE(ui::CResourceManager::GetInstance().ReadFile(name, &bytes)) << name;
    EXPECT_FALSE(bytes.empty()) << name;
  }
  // The layout includes its fonts as "font_en.xml".
  EXPECT_TRUE(ui::CResourceManager::GetInstance().HasFile("font_en.xml"));
  EXPECT_FALSE(ui::CResourceManager::GetInstance().HasFile("MainWindow.xml"));
}

// Later texts (the save upload's checks and progress, the close buttons' name) are in both
// tables.
TEST_F(SkinPackageTest, EnglishTableHoldsEveryIdChineseTheFirstTwentyAndTheLaterOnes) {
  auto& resources = ui::CResourceManager::GetInstance();
  ASSERT_TRUE(resources.LoadLanguage("language\\en.xml"));
  EXPECT_EQ(resources.text_count(), 58u + 9u);
  EXPECT_EQ(resources.GetText("res_upload_sending"), "Uploading the save %d%%");
  EXPECT_EQ(resources.GetText("res_err_server_conn"),
            "Failed to connect to server. Please try again later.");
  EXPECT_EQ(resources.GetText("res_high_cpu"),
            "The server is overloaded,  'Restart the server immediately' %d%%");
  EXPECT_EQ(resources.GetText("res_manual_upload"), "Manual upload");

  resources.ClearTexts();
  ASSERT_TRUE(resources.LoadLanguage("language\\zh-cn.xml"));
  EXPECT_EQ(resources.text_count(), 20u + 9u);
  EXPECT_EQ(resources.GetText("res_login"), "登录");
  EXPECT_EQ(resources.GetText("res_upload_sending"), "正在上传存档 %d%%");
  EXPECT_EQ(resources.GetText("res_config_now"), "立即配置");
  EXPECT_EQ(resources.GetText("res_range"), "res_range");  // only the English table has it
}

TEST_F(SkinPackageTest, RasterPicturesHaveTheSizesTheLayoutShowsThemAt) {
  struct Picture {
    const char* name;
    int width, height;
  };
  const Picture pictures[] = {
      {"window_bg_norr.png", 596, 700},
      {"icon_norr.png", 118, 106},
      {"login_btn_norr.png", 256, 44},
      {"confirm_button.png", 492, 44},
      {"save_setting_bg.png", 566, 366},
      {"mode1_normal_en.png", 242, 316},
      {"mode2_normal_en.png", 242, 316},
      {"mode3_normal_en.png", 242, 316},
      // The shadow is drawn in nine parts with corners of 25, so its pictures must exceed 50.
      {"bgshadw.png", 64, 64},
      {"bgshadw@125.png", 64, 64},
      {"bgshadw@150.png", 64, 64},
      {"bgshadw@175.png", 64, 64},
      {"bgshadw@200.png", 64, 64},
  };
  for (const Picture& p : pictures) {
    std::string bytes;
    ASSERT_TRUE(ui::CResourceManager::GetInstance().ReadFile(p.name, &bytes)) << p.name;
    auto image = gfx::Image::DecodePng(bytes);
    ASSERT_TRUE(image) << p.name;
    EXPECT_EQ(image->width(), p.width) << p.name;
    EXPECT_EQ(image->height(), p.height) << p.name;
  }
}

TEST_F(SkinPackageTest, ShadowVariantsWidenTheBandWithTheScale) {
  // Along the middle row the shadow darkens towards the window's edge, which lies further in
  // the larger the scale the variant is for.
  auto darkening_column = [](const char* name) {
    std::string bytes;
    EXPECT_TRUE(ui::CResourceManager::GetInstance().ReadFile(name, &bytes)) << name;
    auto image = gfx::Image::DecodePng(bytes);
    if (!image)
      return -1;
    int y = image->height() / 2;
    for (int x = 0; x < image->width() / 2; ++x)
      if (gfx::ColorA(image->PixelAt(x, y)) >= 40)
        return x;
    return -1;
  };
  int previous = 0;
  for (const char* name : {"bgshadw.png", "bgshadw@125.png", "bgshadw@150.png", "bgshadw@175.png",
                           "bgshadw@200.png"}) {
    int column = darkening_column(name);
    EXPECT_GT(column, previous) << name;
    previous = column;
  }
}

}  // namespace
