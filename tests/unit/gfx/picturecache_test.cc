/*
 * Tests PictureCache, a disk cache that the fixture turns on for a folder under a new temporary
 * directory in SetUp and off again in TearDown. GetOrDecode takes the source bytes, a variant
 * string and a decode callback, calls the callback only on a miss, and stores what it returns. The
 * fixture counts callback calls in draws_, so a test tells a hit from a miss by how far draws_
 * moved. The tests cover hits that give back the same pixels, misses for a new source or variant,
 * damaged entries that are drawn and written again, and requests that still draw when the folder
 * cannot be written or the cache is off.
 */
#include "gfx/picturecache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gfx/canvas.h"
#include "support/scopedtempdir.h"

namespace gfx {
namespace {

// A picture 40 x 20 whose left half is `color`, as PNG bytes: the source the cache keys on.
std::string HalfFilledPng(Color color) {
  // 40 x 20 with only x below 20 filled, so (5, 10) shows the colour.
  auto image = Image::Create(40, 20);
  Canvas canvas(image.get());
  Paint paint;
  paint.color = color;
  canvas.DrawRect({0, 0, 20, 20}, paint);
  return image->EncodePng();
}

class PictureCacheTest : public testing::Test {
 protected:
  // Nothing is created here; the permission check later shows the cache makes the folder itself.
  void SetUp() override { PictureCache::Enable(folder()); }
  void TearDown() override { PictureCache::Disable(); }

  std::filesystem::path folder() const { return temp_.path() / "cache" / "pictures"; }

  // Decodes a picture through the cache and counts the decodes it asked for.
  ImagePtr Get(std::string_view source, std::string_view variant) {
    // The callback runs inside GetOrDecode, while source still refers to the caller's bytes.
    return PictureCache::GetOrDecode(source, variant, [&] {
      ++draws_;
      return Image::Decode(source);
    });
  }

  // Returns the last file listed, or an empty path; it is used only after one picture has been
  // stored.
  std::filesystem::path OnlyEntry() const {
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(folder()))
      found = entry.path();
    return found;
  }

  test_support::ScopedTempDir temp_;
  // Made for each test, since the fixture is built anew each time.
  const std::string red_ = HalfFilledPng(0xffff0000);
  int draws_ = 0;
};

TEST_F(PictureCacheTest, SecondRequestReadsTheSamePixelsFromDisk) {
  auto translucent = Image::Create(7, 5);
  translucent->Clear(0x80336699);
  const std::string png = translucent->EncodePng();
  struct Case {
    std::string source;
    const char* variant;
  } cases[] = {{red_, "40x0@100"}, {png, "bitmap"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    auto decode = [&] {
      ++draws_;
      return Image::Decode(c.source, 40, 0);
    };
    int before = draws_;
    ImagePtr decoded = PictureCache::GetOrDecode(c.source, c.variant, decode);
    ImagePtr cached = PictureCache::GetOrDecode(c.source, c.variant, decode);
    ASSERT_TRUE(decoded && cached);
    // Exactly one decode for two requests: the second one came from the stored entry.
    EXPECT_EQ(draws_, before + 1);
    ASSERT_EQ(cached->width(), decoded->width());
    ASSERT_EQ(cached->height(), decoded->height());
    for (int y = 0; y < decoded->height(); ++y)
      for (int x = 0; x < decoded->width(); ++x)
        ASSERT_EQ(cached->PixelAt(x, y), decoded->PixelAt(x, y)) << x << "," << y;
  }
#if !defined(_WIN32)  // Windows keeps access in lists, not permission bits
  // The folder is open to its owner only, with no permissions for group or others.
  EXPECT_EQ(std::filesystem::status(folder()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
#endif
}

TEST_F(PictureCacheTest, OtherDrawingOrVariantMisses) {
  Get(red_, "40x0@100");
  Get(red_, "40x0@150");
  ImagePtr green = Get(HalfFilledPng(0xff00ff00), "40x0@100");
  EXPECT_EQ(draws_, 3);
  ASSERT_TRUE(green);
  EXPECT_EQ(green->PixelAt(5, 10), 0xff00ff00u);
}

TEST_F(PictureCacheTest, DamagedEntryIsDrawnAgainAndReplaced) {
  ASSERT_TRUE(Get(red_, "40x0@100"));
  std::filesystem::path entry = OnlyEntry();
  // The size of a good entry, used to check that each rewrite restores it whole.
  auto size = std::filesystem::file_size(entry);

  struct Damage {
    const char* name;
    void (*apply)(const std::filesystem::path&, uintmax_t);
  } damages[] = {
      {"cut short",
       [](const std::filesystem::path& p, uintmax_t n) { std::filesystem::resize_file(p, n - 7); }},
      {"a pixel flipped",
       [](const std::filesystem::path& p, uintmax_t n) {
         std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
         // Writes one byte 100 bytes before the end, so this needs an entry longer than 100 bytes.
         file.seekp(static_cast<std::streamoff>(n - 100));
         file.put('\x5a');
       }},
      {"emptied",
       [](const std::filesystem::path& p, uintmax_t) { std::filesystem::resize_file(p, 0); }},
  };
  // Each damage is applied to the entry the previous pass rewrote, so every pass starts from a
  // good file.
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    damage.apply(entry, size);
    int before = draws_;
    ImagePtr image = Get(red_, "40x0@100");
    ASSERT_TRUE(image);
    EXPECT_EQ(draws_, before + 1);
    EXPECT_EQ(image->PixelAt(5, 10), 0xffff0000u);
    EXPECT_EQ(std::filesystem::file_size(entry), size);
  }
}

TEST_F(PictureCacheTest, UnwritableOrDisabledCacheStillDraws) {
  // A file where the folder should be: nothing can be stored, every request draws.
  std::filesystem::create_directories(folder().parent_path());
  // A plain file at the folder's path stops the folder from being made, so nothing is stored and
  // both requests draw.
  std::ofstream(folder()) << "x";
  EXPECT_TRUE(Get(red_, "40x0@100"));
  EXPECT_TRUE(Get(red_, "40x0@100"));
  EXPECT_EQ(draws_, 2);

  // Once disabled, a request still draws but must not create the folder.
  PictureCache::Disable();
  std::filesystem::remove(folder());
  EXPECT_TRUE(Get(red_, "40x0@100"));
  EXPECT_FALSE(std::filesystem::exists(folder()));
  // A drawing that fails is handed back as it is.
  EXPECT_FALSE(PictureCache::GetOrDecode("<svg", "0x0@100", [] { return ImagePtr(); }));
}

}  // namespace
}  // namespace gfx
