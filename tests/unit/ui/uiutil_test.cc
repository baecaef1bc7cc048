/*
 * Tests the UI text parsers: colours written in hex with an optional percent opacity, rectangles,
 * sizes, integers, doubles and booleans that parse as far as the text allows, and image
 * descriptors given either as a bare file name or as key='value' pairs.
 */
#include "ui/uiutil.h"

#include <gtest/gtest.h>

#include "ui/imagedescriptor.h"

namespace ui {
namespace {

TEST(ParseColorTest, HexAndPercentForms) {
  // Alpha from a percent is truncated: 90% of 255 is 229.5, kept as 0xE5 (229), and 10% gives
  // 25.5, kept as 0x19. 250% clamps to 0xFF. Six digits without a percent leave alpha at zero, and
  // more than eight digits keep only the last eight.
  struct Case {
    const char* text;
    gfx::Color want;
  } cases[] = {
      {"#FF202226", 0xFF202226},
      {"  #3F000000", 0x3F000000},
      {"FF112233", 0xFF112233},
      {"#4650F0 90%", 0xE54650F0},
      {"#FFFFFF 10%", 0x19FFFFFF},
      {"#34D178 0%", 0x0034D178},
      {"#4650F0", 0x004650F0},
      {"", 0},
      {"#zz", 0},
      {"#FFFFFF 250%", 0xFFFFFFFF},
      {"#123456789ABCDEF0", 0x9ABCDEF0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseColor(c.text), c.want) << c.text;
}

// Missing fields stay zero, and a non-number ends the parse, so "a,b" yields an empty rectangle.
TEST(ParseNumbersTest, PartialInputParsesAsFarAsItGoes) {
  EXPECT_EQ(ParseRect("1,2,3,4"), (gfx::Rect{1, 2, 3, 4}));
  EXPECT_EQ(ParseRect("1,2"), (gfx::Rect{1, 2, 0, 0}));
  EXPECT_EQ(ParseRect("a,b"), (gfx::Rect{}));
  EXPECT_EQ(ParseSize("596,700"), (gfx::Size{596, 700}));
  EXPECT_EQ(ParseLong("12px"), 12);
  EXPECT_EQ(ParseLong("-7"), -7);
  EXPECT_GT(ParseLong("99999999999999999999"), 0);  // capped, no overflow
  auto d = ParseDoubles("0.5,1.5", 3);
  EXPECT_DOUBLE_EQ(d[0], 0.5);
  EXPECT_DOUBLE_EQ(d[1], 1.5);
  EXPECT_DOUBLE_EQ(d[2], 0);
  EXPECT_TRUE(ParseBool("true"));
  // Only lowercase "true" counts as true.
  EXPECT_FALSE(ParseBool("TRUE"));
}

TEST(ImageDescriptorTest, KeysAndBareNames) {
  TDrawInfo bare = TDrawInfo::Parse("window_bg_norr.png");
  EXPECT_EQ(bare.sImageName, "window_bg_norr.png");
  EXPECT_FALSE(bare.bUseSvg);
  // The ".svg" extension is matched without regard to case.
  EXPECT_TRUE(TDrawInfo::Parse("scrollbar/rail.SVG").bUseSvg);

  // Keys the parser does not know, such as unknown, are ignored.
  TDrawInfo d = TDrawInfo::Parse(
      "file='a.png' dest='1,2,30,40' source='0,0,10,10' corner='2,3,4,5' fade='220' "
      "size='20,10' align='center|vcenter' padding='1,1,0,0' nodpi='true' mask='#FFFF00FF' "
      "xtiled='true' unknown='x'");
  EXPECT_EQ(d.sImageName, "a.png");
  EXPECT_EQ(d.rcDest, (gfx::Rect{1, 2, 30, 40}));
  EXPECT_EQ(d.rcSource, (gfx::Rect{0, 0, 10, 10}));
  EXPECT_EQ(d.rcCorner, (gfx::Rect{2, 3, 4, 5}));
  EXPECT_EQ(d.uFade, 220);
  EXPECT_EQ(d.szImage, (gfx::Size{20, 10}));
  EXPECT_EQ(d.sAlign, "center|vcenter");
  EXPECT_TRUE(d.bNoDpi);
  EXPECT_TRUE(d.bTiledX);
  EXPECT_EQ(d.dwMask, 0xFFFF00FFu);
  EXPECT_TRUE(TDrawInfo::Parse("file='x.svg'").bUseSvg);
  // SVG is chosen either by the file's extension or by usesvg.
  EXPECT_TRUE(TDrawInfo::Parse("file='x.png' usesvg='true'").bUseSvg);
  // Fade values above 255 clamp to 255.
  EXPECT_EQ(TDrawInfo::Parse("file='a.png' fade='999'").uFade, 255);
  // An unterminated value ends the descriptor; what came before stays.
  TDrawInfo cut = TDrawInfo::Parse("file='b.png' dest='1,2");
  EXPECT_EQ(cut.sImageName, "b.png");
  EXPECT_EQ(cut.rcDest, (gfx::Rect{}));
}

}  // namespace
}  // namespace ui
