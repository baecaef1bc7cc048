// The China edition's sign-in page, drawn by this system: the panel's layout with the zh-cn text
// table over it, rendered off screen. Its Chinese texts must be drawn with a Chinese face, not as
// boxes for missing glyphs. The picture stays in QUILLOR_ARTEFACT_DIR (the build tree's, or the
// folder the environment variable of that name gives) as signin-zh-cn.png, for a look and for
// tests/windows/chinese_signin_match_test.sh, which compares both systems' pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "custom_control/customcontrols.h"
#include "gfx/image.h"
#include "gfx/text.h"
#include "resourceloader.h"
#include "tool_edit_pal_server/offscreenwindow.h"
#include "ui/label.h"
#include "ui/resourcemanager.h"
#include "ui/richedit.h"

namespace {

// The characters (not bytes) of a UTF-8 text.
int CharacterCount(const std::string& text) {
  int count = 0;
  for (unsigned char c : text)
    count += (c & 0xC0) != 0x80;
  return count;
}

// A picture's pixels, `stride` bytes a row.
struct Pixels {
  explicit Pixels(gfx::Image& image)
      : stride(image.stride()),
        bytes(image.data(), image.data() + static_cast<size_t>(image.stride()) * image.height()) {}
  size_t stride;
  std::vector<uint8_t> bytes;
};

// The box of the pixels in `zone` where `with_text` differs from `without` (the same page drawn
// with blank texts).
gfx::Rect InkBox(const Pixels& with_text, const Pixels& without, const gfx::Rect& zone) {
  gfx::Rect box;
  bool any = false;
  for (int y = zone.top; y < zone.bottom; ++y)
    for (int x = zone.left; x < zone.right; ++x) {
      const size_t at = static_cast<size_t>(y) * with_text.stride + x * 4;
      int difference = 0;
      for (int c = 0; c < 3; ++c)
        difference =
            std::max(difference, std::abs(with_text.bytes[at + c] - without.bytes[at + c]));
      if (difference <= 24)
        continue;
      box = any ? gfx::Rect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                            std::max(box.bottom, y + 1)}
                : gfx::Rect{x, y, x + 1, y + 1};
      any = true;
    }
  return box;
}

TEST(ChineseSignInTest, TheSignInPagesChineseTextsAreDrawnWithAChineseFace) {
  ui::CResourceManager::GetInstance().Reset();
  LoadSkinPackage();
  RegisterCustomControls();
  OffscreenMainWindow panel;
  std::string error;
  ASSERT_TRUE(panel.Open(100, &error)) << error;
  ASSERT_TRUE(ui::CResourceManager::GetInstance().LoadLanguage("language/zh-cn.xml"));
  ui::CPaintManagerUI& pm = panel.manager();
  pm.Invalidate();
  gfx::Image* page = panel.host().Render();
  ASSERT_TRUE(page);

  const char* folder = std::getenv("QUILLOR_ARTEFACT_DIR");
  const std::filesystem::path out = folder && *folder ? folder : QUILLOR_ARTEFACT_DIR;
  std::filesystem::create_directories(out);
  std::ofstream(out / "signin-zh-cn.png", std::ios::binary) << page->EncodePng();

  // The same page without the texts, to tell each text's ink from what lies under it.
  struct Case {
    const char* control;
    const char* text_id;
  };
  const Case cases[] = {{"token_edit", "res_input_serial"},
                        {"forgotten_serial_label", "res_forgotten_serial"},
                        {"charge_button", "res_buy_server"},
                        {"confirm_button", "res_login"}};
  std::map<std::string, std::string> texts;
  std::string blank = "<Res>";
  for (const Case& c : cases) {
    texts[c.control] = ui::CResourceManager::GetInstance().GetText(c.text_id);
    blank += std::string("<Text id=\"") + c.text_id + "\" value=\"\" />";
  }
  const Pixels with_text(*page);
  ASSERT_TRUE(ui::CResourceManager::GetInstance().LoadLanguageFromString(blank + "</Res>"));
  pm.Invalidate();
  ASSERT_EQ(panel.host().Render(), page);
  const Pixels without(*page);

  // Each text in its control's font.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ui::CControlUI* control = pm.FindControl(c.control);
    ASSERT_TRUE(control);
    const std::string& text = texts[c.control];
    ASSERT_NE(text, c.text_id);
    int font_id = -1;
    if (auto* label = dynamic_cast<ui::CLabelUI*>(control))
      font_id = label->GetFont();
    else if (auto* edit = dynamic_cast<ui::CRichEditUI*>(control))
      font_id = edit->GetFont();
    const gfx::Font font = pm.GetFont(font_id);
    // Chinese faces give every ideograph a square of the font's size; a box for a missing glyph
    // is narrower, and the Latin face's own glyphs differ from character to character.
    const float width = gfx::TextLayout(text, font).width();
    EXPECT_NEAR(width, CharacterCount(text) * font.size, 1.0) << text;
    gfx::Font chinese = font;
    chinese.family = "Noto Sans CJK SC";
    EXPECT_NEAR(width, gfx::TextLayout(text, chinese).width(), 1.0) << text;

    // The text's ink in the control is as wide as that text: the glyphs' sides bear a little
    // room.
    const gfx::Rect ink = InkBox(with_text, without, control->GetPos());
    EXPECT_GT(ink.height(), font.size / 2) << "no text drawn in " << c.control;
    EXPECT_LE(ink.width(), width + 1);
    EXPECT_GE(ink.width(), width - font.size / 4.0f - 2);
  }
  ui::CResourceManager::GetInstance().Reset();
}

}  // namespace
