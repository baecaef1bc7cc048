/*
 * Tests splitting of large resampled image draws into pieces painted on worker threads. SplitRect
 * cuts a destination into a grid of pieces that start on whole pixels. ShouldSplit decides from
 * the source and destination sizes whether a draw is split. MultiPaintImage draws the pieces
 * through per-window worker canvases, which are kept across calls and dropped by ForgetWindow. The
 * pixel-comparison tests run only where the canvas reports faster parallel drawing, while the
 * pool-shutdown and completion-token tests run everywhere.
 */
#include "custom_control/multithreadrender.h"

#include <gtest/gtest.h>

#include "base/workerpool.h"
#include "gfx/canvas.h"

namespace {

// Pieces come back in row order: top-left, top-right, bottom-left, bottom-right. For 596x700 the
// halving is exact, at 298 and 350.
TEST(SplitRectTest, TwoByTwoWithRounding) {
  struct Case {
    gfx::RectF rc;
    std::vector<gfx::RectF> pieces;
  } cases[] = {
      {{0, 0, 596, 700},
       {{0, 0, 298, 350}, {298, 0, 596, 350}, {0, 350, 298, 700}, {298, 350, 596, 700}}},
      // 121.5 wide columns: both start on whole pixels (0 and 122) and are 122 wide, the
      // second limited to the edge.
      {{0, 0, 243, 100},
       {{0, 0, 122, 50}, {122, 0, 243, 50}, {0, 50, 122, 100}, {122, 50, 243, 100}}},
      {{10, 20, 41, 31}, {{10, 20, 26, 26}, {26, 20, 41, 26}, {10, 26, 26, 31}, {26, 26, 41, 31}}},
  };
  // For {10,20,41,31}, the 31-pixel width gives a 15.5 column, so the split lands on 25.5 and
  // rounds to 26. The 11-pixel height gives 5.5, so the rows also meet at 26.
  for (const auto& c : cases) {
    auto pieces = SplitRect(c.rc, 2, 2);
    ASSERT_EQ(pieces.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      // Every edge is compared exactly, so a piece off by any fraction of a pixel fails.
      EXPECT_EQ(pieces[i].left, c.pieces[i].left) << c.rc.width() << " piece " << i;
      EXPECT_EQ(pieces[i].top, c.pieces[i].top) << c.rc.width() << " piece " << i;
      EXPECT_EQ(pieces[i].right, c.pieces[i].right) << c.rc.width() << " piece " << i;
      EXPECT_EQ(pieces[i].bottom, c.pieces[i].bottom) << c.rc.width() << " piece " << i;
    }
  }
}

// Splitting needs both a source of more than four million pixels and a size change. 2001x2000 is
// 4,002,000 and splits, while 2000x2000 is exactly 4,000,000 and does not. A draw at the source's
// own size is not split even when it reads from an offset in the source.
TEST(SplitRectTest, OnlyLargeResampledDrawsAreSplit) {
  struct Case {
    gfx::RectF src, dst;
    bool split;
  } cases[] = {
      {{0, 0, 2384, 2800}, {0, 0, 596, 700}, true},    // shrunk
      {{0, 0, 2384, 2800}, {0, 0, 3000, 3000}, true},  // enlarged
      {{0, 0, 2001, 2000}, {0, 0, 300, 100}, true},
      {{0, 0, 2000, 2000}, {0, 0, 300, 100}, false},  // not more than four million pixels
      {{0, 0, 1192, 1400}, {0, 0, 596, 700}, false},
      {{0, 0, 2384, 2800}, {0, 0, 2384, 2800}, false},    // at its own size
      {{10, 10, 2410, 2810}, {0, 0, 2400, 2800}, false},  // moved, not resampled
  };
  for (const auto& c : cases)
    EXPECT_EQ(MultiThreadRender::ShouldSplit(c.src, c.dst), c.split)
        << c.src.width() << "x" << c.src.height() << " -> " << c.dst.width() << "x"
        << c.dst.height();
}

// A source with four differently coloured quarters, so a misplaced piece shows.
std::shared_ptr<gfx::Image> QuarterSource(int w, int h) {
  // The quarters are drawn without anti-aliasing so their edges stay hard: red top-left, green
  // top-right, blue bottom-left, yellow bottom-right.
  auto src = gfx::Image::Create(w, h);
  gfx::Canvas c(src.get());
  gfx::Paint p;
  p.antialias = false;
  const gfx::Color colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
  for (int i = 0; i < 4; ++i) {
    p.color = colors[i];
    // i % 2 picks the column and i / 2 the row. For w=64 and i=3 this gives x=32 and y=h/2.
    float x = (i % 2) * w / 2.f, y = (i / 2) * h / 2.f;
    c.DrawRect(gfx::RectF(x, y, x + w / 2.f, y + h / 2.f), p);
  }
  return src;
}

// The loop walks a's dimensions and stops at the first differing pixel. It records a single
// failure with the position and both values in hex, instead of one failure per pixel.
bool SamePixels(const gfx::Image& a, const gfx::Image& b) {
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.PixelAt(x, y) != b.PixelAt(x, y)) {
        ADD_FAILURE() << "differs at " << x << "," << y << ": " << std::hex << a.PixelAt(x, y)
                      << " and " << b.PixelAt(x, y);
        return false;
      }
  return true;
}

// Where the canvas draws no faster on several threads (Direct2D), pictures are never drawn in
// pieces on workers; Wine's Direct2D also faults now and then when several threads draw.
constexpr char kNotSplitHere[] = "pictures are not drawn in pieces on this system";

// A scaled, semi-transparent, unfiltered draw (64x48 stretched to 280x240 at (10,6)) must give
// exactly the same pixels in pieces as drawn directly, under the same 250x200 clip.
TEST(MultiThreadRenderTest, DrawsWhatADirectDrawDraws) {
  if (!gfx::Canvas::DrawsFasterInParallel())
    GTEST_SKIP() << kNotSplitHere;
  auto source = QuarterSource(64, 48);
  auto direct = gfx::Image::Create(300, 260);
  auto split = gfx::Image::Create(300, 260);
  gfx::Paint paint;
  paint.alpha = 200;
  paint.filter_quality = gfx::FilterQuality::kNone;
  const gfx::RectF src(0, 0, 64, 48), dst(10, 6, 290, 246);
  {
    gfx::Canvas c(direct.get());
    c.ClipRect(gfx::RectF(0, 0, 250, 200));
    c.DrawImageRect(*source, src, dst, paint);
  }
  MultiThreadRender render;
  int window = 0;
  for (int round = 0; round < 3; ++round) {  // the worker canvases are made once and reused
    // split is cleared before each round, so a round cannot pass on pixels left by the previous
    // one.
    split->Clear(0);
    gfx::Canvas c(split.get());
    c.ClipRect(gfx::RectF(0, 0, 250, 200));  // the caller's clip holds for every piece
    // The braced argument pairs the window key &window with the target image and a number.
    render.MultiPaintImage(&c, *source, src, dst, paint, {&window, split.get(), 1});
    EXPECT_TRUE(SamePixels(*direct, *split));
  }
  // Three worker canvases rather than nine after three rounds shows that each canvas is made once
  // and reused. The pool also never started more than three workers.
  EXPECT_EQ(render.worker_canvas_count(), 3u);
  EXPECT_LE(render.pool()->started_workers(), 3u);
  // ForgetWindow drops every worker canvas kept under that window key.
  render.ForgetWindow(&window);
  EXPECT_EQ(render.worker_canvas_count(), 0u);
}

TEST(MultiThreadRenderTest, NewPixelsGetNewWorkerCanvases) {
  if (!gfx::Canvas::DrawsFasterInParallel())
    GTEST_SKIP() << kNotSplitHere;
  auto source = QuarterSource(20, 20);
  auto first = gfx::Image::Create(200, 200);
  auto second = gfx::Image::Create(220, 200);
  MultiThreadRender render;
  int window = 0;
  {
    gfx::Canvas c(first.get());
    render.MultiPaintImage(&c, *source, {0, 0, 20, 20}, {0, 0, 200, 200}, {},
                           {&window, first.get(), 1});
  }
  {
    gfx::Canvas c(second.get());
    render.MultiPaintImage(&c, *source, {0, 0, 20, 20}, {0, 0, 220, 200}, {},
                           {&window, second.get(), 2});
  }
  // After a draw into a second image of another size, the count is still three, not six, so the
  // first image's canvases were replaced rather than added to.
  EXPECT_EQ(render.worker_canvas_count(), 3u);
  // (215,195) falls in the bottom-right piece of the 220x200 target, drawn from the yellow
  // quarter, so the workers drew into the second image.
  EXPECT_EQ(second->PixelAt(215, 195), 0xFFFFFF00u);
}

TEST(MultiThreadRenderTest, ReturnsWhenThePoolDiscardsTheTasks) {
  auto source = QuarterSource(20, 20);
  auto pixels = gfx::Image::Create(200, 200);
  MultiThreadRender render;
  // The pool is shut down before any draw, so none of the worker tasks can run.
  render.ShutdownPoolForTesting();
  int window = 0;
  gfx::Canvas c(pixels.get());
  render.MultiPaintImage(&c, *source, {0, 0, 20, 20}, {0, 0, 200, 200}, {},
                         {&window, pixels.get(), 1});
  // The caller's own quarter is drawn; the discarded ones are not, and nothing waits for them.
  EXPECT_EQ(pixels->PixelAt(10, 10), 0xFFFF0000u);
  // (190,190) stays 0 because the bottom-right piece belonged to a discarded task.
  EXPECT_EQ(pixels->PixelAt(190, 190), 0u);
}

TEST(MultiThreadRenderTest, CompletionTokenRunsOnceOnLastRelease) {
  int runs = 0;
  // AutoComplte runs its function when the last shared owner is released. Resetting the first of
  // two owners runs nothing, and resetting the second runs it exactly once.
  auto token = std::make_shared<AutoComplte>([&] { ++runs; });
  auto copy = token;
  token.reset();
  EXPECT_EQ(runs, 0);
  copy.reset();
  EXPECT_EQ(runs, 1);
}

}  // namespace
