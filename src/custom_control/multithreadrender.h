#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "gfx/canvas.h"

namespace base {
class WorkerPool;
}

// Runs a callable when the last shared reference to it is dropped: the draw tasks of one image
// share it, so whichever finishes last (or is thrown away unrun) completes the draw.
class AutoComplte {
 public:
  explicit AutoComplte(std::function<void()> on_done) : on_done_(std::move(on_done)) {}
  ~AutoComplte() {
    if (on_done_)
      on_done_();
  }
  AutoComplte(const AutoComplte&) = delete;
  AutoComplte& operator=(const AutoComplte&) = delete;

 private:
  std::function<void()> on_done_;
};

// Cuts `rc` into columns x rows pieces, stored row by row: piece (i, j) at i + j * columns. Edges
// are rounded to whole pixels (halves away from zero), each piece is one rounded column width
// (row height) wide (high), limited to the rectangle.
std::vector<gfx::RectF> SplitRect(const gfx::RectF& rc, int columns, int rows);

// Draws large images in four pieces: the calling thread draws the top-left quarter and three
// pool workers draw the others at the same time, each through a canvas of its own over the same
// window pixels. The call returns when all four are done, also when the pool throws tasks away
// (during shut-down, for instance).
//
// One per process (GetInstance; deleted by the at-exit registry when one exists); tests may make
// their own. MultiPaintImage, ForgetWindow and the destructor are for the UI thread.
class MultiThreadRender {
 public:
  // The window pixels a draw goes to: `window` names the window (its paint manager), `pixels`
  // is its off-screen image and `pixels_id` changes whenever that image is replaced.
  struct Target {
    const void* window = nullptr;
    gfx::Image* pixels = nullptr;
    uint64_t pixels_id = 0;
  };

  // Only draws that resample an image and read more than this many of its pixels are split:
  // below that the hand-off to the workers costs more than it saves. customcontrols_bench
  // (median frames) measured a split same-size copy at about a third of the direct speed and a
  // split 2:1 shrink of 1.7 million pixels at about half, while shrinking 6.7 million pixels
  // split ran about 1.2 to 1.4 times as fast.
  static constexpr double kSplitSourcePixels = 4'000'000;
  static bool ShouldSplit(const gfx::RectF& src, const gfx::RectF& dst) {
    bool resampled = src.width() != dst.width() || src.height() != dst.height();
    return resampled && src.width() * src.height() > kSplitSourcePixels;
  }

  static MultiThreadRender* GetInstance();
  static MultiThreadRender* GetIfExists();

  MultiThreadRender();
  // Shuts the pool down (posted tasks still run), then drops the worker canvases.
  ~MultiThreadRender();
  MultiThreadRender(const MultiThreadRender&) = delete;
  MultiThreadRender& operator=(const MultiThreadRender&) = delete;

  // Draws `src` of `bitmap` into `dst` with `paint`, through `canvas` (which draws into
  // `target.pixels`) and three workers. `canvas`'s clip and matrix apply to every piece.
  void MultiPaintImage(gfx::Canvas* canvas, const gfx::Image& bitmap, const gfx::RectF& src,
                       const gfx::RectF& dst, const gfx::Paint& paint, const Target& target);

  // True the first time a window is met: the caller then arranges for ForgetWindow to run when
  // the window goes away.
  bool StartWatching(const void* window);
  // Drops the window's worker canvases.
  void ForgetWindow(const void* window);

  // Tests: the pool stops taking tasks; later draws still return (three quarters undrawn).
  void ShutdownPoolForTesting();
  size_t worker_canvas_count() const;
  // How many images were drawn split.
  size_t split_draw_count() const { return split_draws_; }
  base::WorkerPool* pool() const { return pool_.get(); }

 private:
  struct WorkerCanvas {
    std::shared_ptr<gfx::Image> pixels;  // a wrapper of the window's pixels for this worker
    std::unique_ptr<gfx::Canvas> canvas;
    gfx::Image* window_pixels = nullptr;
    uint64_t pixels_id = 0;
  };

  void EnsurePool();
  gfx::Canvas* GetWorkerCanvas(size_t worker, const Target& target);

  const int piece_count_ = 4;
  const int columns_ = 2;
  const int rows_ = 2;
  std::vector<std::map<const void*, WorkerCanvas>> worker_canvases_;
  std::shared_ptr<base::WorkerPool> pool_;
  std::set<const void*> watched_windows_;
  size_t split_draws_ = 0;
};
