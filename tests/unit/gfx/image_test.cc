/*
 * Tests Image on its own: creation with valid and invalid sizes, the PNG encode and decode round
 * trip, SVG measurement and drawing, and null results for unreadable bytes. Decode is the general
 * entry point, taking PNG or SVG bytes and, for SVG, an optional target size.
 */
#include "gfx/image.h"

#include <gtest/gtest.h>

namespace gfx {
namespace {

// A 20 x 10 drawing whose left half, x below 10, is a red rectangle.
constexpr char kSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">)"
    R"(<rect width="10" height="10" fill="#ff0000"/></svg>)";

TEST(ImageTest, PngRoundTripKeepsPixels) {
  auto image = Image::Create(4, 3);
  // Half-alpha red; after the round trip, red is checked as a lower bound, not exactly.
  image->Clear(0x80ff0000);
  std::string png = image->EncodePng();
  ASSERT_FALSE(png.empty());
  auto back = Image::DecodePng(png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width(), 4);
  EXPECT_EQ(back->height(), 3);
  EXPECT_EQ(ColorA(back->PixelAt(1, 1)), 0x80);
  EXPECT_GT(ColorR(back->PixelAt(1, 1)), 0xf0);
  EXPECT_TRUE(Image::Decode(png));
}

TEST(ImageTest, SvgRasterisedAtRequestedSize) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows draws SVG pictures once the portable SVG renderer is wired in";
#endif
  int w = 0, h = 0;
  ASSERT_TRUE(Image::SvgSize(kSvg, &w, &h));
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 10);
  auto own = Image::DecodeSvg(kSvg);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->width(), 20);
  // At 40 x 20 the drawing is scaled by two, so the red reaches x 20: (5, 10) is red and (30, 10)
  // is empty.
  auto big = Image::Decode(kSvg, 40, 20);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width(), 40);
  EXPECT_EQ(big->PixelAt(5, 10), 0xffff0000u);
  EXPECT_EQ(big->PixelAt(30, 10), 0u);
}

TEST(ImageTest, GarbageAndBadSizesGiveNull) {
  EXPECT_FALSE(Image::DecodePng("not a png"));
  // Sixteen bytes that begin with the PNG signature but hold nothing valid after it.
  EXPECT_FALSE(Image::DecodePng(std::string("\x89PNG\r\n\x1a\n garbage", 16)));
  EXPECT_FALSE(Image::DecodeSvg("<svg"));
  EXPECT_FALSE(Image::Decode(""));
  // A zero width and a width too large both give null, not an image.
  EXPECT_FALSE(Image::Create(0, 10));
  EXPECT_FALSE(Image::Create(100000, 10));
}

}  // namespace
}  // namespace gfx
