/*
 * Splits one large image draw into a 2 by 2 grid. The calling thread draws the first piece on its
 * own canvas. Pool workers draw the other pieces, each through a cached canvas of its own that
 * wraps the same window pixels. Every task holds a shared AutoComplte that fulfils a promise the
 * caller waits on, so MultiPaintImage returns only after each piece is drawn or its task is
 * dropped.
 */
#include "custom_control/multithreadrender.h"

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

#include "base/atexitmanager.h"
#include "base/location.h"
#include "base/workerpool.h"

namespace {

// Holds null before creation, kCreating while one thread builds the instance, and the instance
// afterwards.
std::atomic<MultiThreadRender*> g_render{nullptr};
MultiThreadRender* const kCreating = reinterpret_cast<MultiThreadRender*>(1);

float RoundHalfAway(float v) { return std::round(v); }

// Everything one worker needs; the completion reference is the first member, so it is dropped
// last, after the wrappers of the pixels are gone.
struct DrawTask {
  std::shared_ptr<AutoComplte> done;
  gfx::Canvas* canvas = nullptr;
  size_t index = 0;
  gfx::Paint paint;
  std::shared_ptr<const gfx::CanvasClipState> clip;
  std::shared_ptr<gfx::Image> bitmap;  // a wrapper of the source pixels for this worker
  std::shared_ptr<const std::vector<gfx::RectF>> sources;
  std::shared_ptr<const std::vector<gfx::RectF>> destinations;

  void Run() {
    gfx::Paint p = paint;
    int saved = canvas->Save();
    canvas->ApplyClipState(*clip);
    canvas->DrawImageRect(*bitmap, (*sources)[index], (*destinations)[index], p);
    canvas->RestoreToCount(saved);
  }
};

}  // namespace

std::vector<gfx::RectF> SplitRect(const gfx::RectF& rc, int columns, int rows) {
  std::vector<gfx::RectF> pieces(static_cast<size_t>(columns * rows));
  float cw = (rc.right - rc.left) / columns;
  float rh = (rc.bottom - rc.top) / rows;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      float left = RoundHalfAway(rc.left + i * cw);
      float top = RoundHalfAway(rc.top + j * rh);
      // Example: a span of 0 to 101 in two columns gives cw = 50.5. The first piece is then 0 to
      // 51, and the second starts at round(50.5) = 51 and is cut from 102 back to 101 by the min.
      float right = std::min(left + RoundHalfAway(cw), rc.right);
      float bottom = std::min(top + RoundHalfAway(rh), rc.bottom);
      pieces[i + j * columns] = gfx::RectF(left, top, right, bottom);
    }
  }
  return pieces;
}

MultiThreadRender* MultiThreadRender::GetInstance() {
  MultiThreadRender* render = g_render.load(std::memory_order_acquire);
  if (render && render != kCreating)
    return render;
  MultiThreadRender* expected = nullptr;
  // Only the thread that swaps null for kCreating builds the instance; the others spin below until
  // the marker is replaced.
  if (g_render.compare_exchange_strong(expected, kCreating, std::memory_order_acq_rel)) {
    render = new MultiThreadRender;
    g_render.store(render, std::memory_order_release);
    base::AtExitManager::RegisterCallback(
        [] { delete g_render.exchange(nullptr, std::memory_order_acq_rel); });
    return render;
  }
  while ((render = g_render.load(std::memory_order_acquire)) == kCreating)
    std::this_thread::yield();
  // Null here means the instance was deleted at exit while this thread waited, so the lookup
  // starts over.
  return render ? render : GetInstance();
}

MultiThreadRender* MultiThreadRender::GetIfExists() {
  MultiThreadRender* render = g_render.load(std::memory_order_acquire);
  return render == kCreating ? nullptr : render;
}

MultiThreadRender::MultiThreadRender() = default;

MultiThreadRender::~MultiThreadRender() {
  // The pool is shut down before the canvas maps are cleared because queued tasks hold raw
  // pointers to those canvases.
  if (pool_)
    pool_->Shutdown();
  worker_canvases_.clear();
  watched_windows_.clear();
  pool_.reset();
}

void MultiThreadRender::EnsurePool() {
  if (pool_)
    return;
  // The pool and the canvas maps are both sized to the three worker pieces; GetWorkerCanvas
  // indexes worker_canvases_ by worker number, so the vector must be sized before any lookup.
  pool_ = std::make_shared<base::WorkerPool>("SkiaMultiThreadRenderPool.",
                                             static_cast<size_t>(piece_count_ - 1));
  worker_canvases_.resize(static_cast<size_t>(piece_count_ - 1));
}

void MultiThreadRender::ShutdownPoolForTesting() {
  EnsurePool();
  pool_->Shutdown();
}

size_t MultiThreadRender::worker_canvas_count() const {
  size_t n = 0;
  for (const auto& m : worker_canvases_)
    n += m.size();
  return n;
}

bool MultiThreadRender::StartWatching(const void* window) {
  return watched_windows_.insert(window).second;
}

void MultiThreadRender::ForgetWindow(const void* window) {
  for (auto& m : worker_canvases_)
    m.erase(window);
  watched_windows_.erase(window);
}

gfx::Canvas* MultiThreadRender::GetWorkerCanvas(size_t worker, const Target& target) {
  if (!target.pixels)
    return nullptr;
  auto& canvases = worker_canvases_[worker];
  // A cached canvas is reused only while the window's off-screen image is the same object with the
  // same id; a replaced image drops and rebuilds it.
  auto it = canvases.find(target.window);
  if (it != canvases.end()) {
    if (it->second.window_pixels == target.pixels && it->second.pixels_id == target.pixels_id)
      return it->second.canvas.get();
    canvases.erase(it);
  }
  // A surface of its own over the same pixels: threads never share a drawing surface, only
  // memory, and each writes inside its own piece.
  WorkerCanvas wc;
  wc.pixels = gfx::Image::WrapPixels(target.pixels->data(), target.pixels->width(),
                                     target.pixels->height(), target.pixels->stride());
  // Returning null makes MultiPaintImage post no task for this worker.
  if (!wc.pixels)
    return nullptr;
  wc.canvas = std::make_unique<gfx::Canvas>(wc.pixels.get());
  wc.window_pixels = target.pixels;
  wc.pixels_id = target.pixels_id;
  gfx::Canvas* canvas = wc.canvas.get();
  canvases[target.window] = std::move(wc);
  return canvas;
}

void MultiThreadRender::MultiPaintImage(gfx::Canvas* canvas, const gfx::Image& bitmap,
                                        const gfx::RectF& src, const gfx::RectF& dst,
                                        const gfx::Paint& paint, const Target& target) {
  if (!canvas)
    return;
  ++split_draws_;
  auto sources = std::make_shared<const std::vector<gfx::RectF>>(SplitRect(src, columns_, rows_));
  auto destinations =
      std::make_shared<const std::vector<gfx::RectF>>(SplitRect(dst, columns_, rows_));
  EnsurePool();

  std::promise<int> promise;
  std::future<int> future = promise.get_future();
  // Each task keeps a copy of done, and the promise is set only once the caller's copy and every
  // task's copy are gone. The promise is captured by reference, which holds because the function
  // does not return before the wait below.
  auto done = std::make_shared<AutoComplte>([&promise] { promise.set_value(1); });

  // Taken here, on the calling thread: the workers never look at the caller's canvas while it
  // draws its own piece.
  auto clip = std::make_shared<const gfx::CanvasClipState>(canvas->GetClipState());
  // Pixels written through other surfaces must be in memory before the workers start.
  canvas->target()->data();
  uint8_t* source_pixels = const_cast<uint8_t*>(bitmap.data());

  for (size_t w = 0; w < static_cast<size_t>(piece_count_ - 1); ++w) {
    gfx::Canvas* worker_canvas = GetWorkerCanvas(w, target);
    auto source =
        gfx::Image::WrapPixels(source_pixels, bitmap.width(), bitmap.height(), bitmap.stride());
    if (!worker_canvas || !source)
      continue;
    auto task = std::make_unique<DrawTask>();
    task->done = done;
    task->canvas = worker_canvas;
    // Index 0 is left for the calling thread, so workers take pieces 1 to 3.
    task->index = w + 1;
    task->paint = paint;
    task->clip = clip;
    task->bitmap = std::move(source);
    task->sources = sources;
    task->destinations = destinations;
    pool_->PostTask(FROM_HERE_WITH_NAME("MultiThreadRender::MultiPaintImage"),
                    [task = std::move(task)] { task->Run(); });
  }

  canvas->DrawImageRect(bitmap, (*sources)[0], (*destinations)[0], paint);
  // Dropping the caller's reference after its own piece means the promise cannot be set earlier;
  // if no task was posted, it is set right here.
  done.reset();
  future.wait();
  // The pixels were written through other canvases and wrappers, so the image is marked changed;
  // target.pixels is marked separately only when it is not the canvas's own image.
  canvas->target()->MarkDirty();
  if (target.pixels && target.pixels != canvas->target())
    target.pixels->MarkDirty();
}
