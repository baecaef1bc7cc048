#include "gfx/canvas.h"

#include <windows.h>

#include <d2d1.h>
#include <d2d1_1.h>
#include <dwrite.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "gfx/blur.h"
#include "gfx/factories_win.h"
#include "gfx/pathcoverage.h"

// Direct2D rasterises each draw into a slot of a scratch bitmap the size of what the draw can
// touch: the coverage of shapes and text, the colours of images. Many draws share one bitmap and
// one read-back (a batch); the canvas then blends each slot into the image's pixels itself, in
// order, with the paint's colour or gradient, through the clip. So canvases on several threads
// only share memory, and what Wine's Direct2D lacks is done here over the pixels: clips by path
// (its layers ignore their geometry), dashes (it draws them solid), gradients' repeat and mirror
// tiling (it clamps), antialiased shapes (it draws them aliased: a fill's coverage is worked out
// from its outline, strokes are drawn larger and scaled down), the blur mask and the image blur
// (it has no blur effect). Pictures put down unscaled on whole pixels are copied without it.

namespace gfx {

namespace {

using Microsoft::WRL::ComPtr;

// Bitmap sizes grow in these steps, so that a few scratch targets serve every draw.
constexpr int kScratchStep = 64;

// Multiplies two 8-bit fractions of 255, rounded.
inline uint32_t Mul255(uint32_t a, uint32_t b) {
  uint32_t v = a * b + 128;
  return (v + (v >> 8)) >> 8;
}

D2D1_MATRIX_3X2_F ToD2D(const Matrix& m) {
  return D2D1::Matrix3x2F(static_cast<float>(m.xx), static_cast<float>(m.yx),
                          static_cast<float>(m.xy), static_cast<float>(m.yy),
                          static_cast<float>(m.x0), static_cast<float>(m.y0));
}

// `m` applied after `first`: the matrix of drawing in `first`'s space on a canvas with `m`.
Matrix Multiply(const Matrix& m, const Matrix& first) {
  return {m.xx * first.xx + m.xy * first.yx,        m.yx * first.xx + m.yy * first.yx,
          m.xx * first.xy + m.xy * first.yy,        m.yx * first.xy + m.yy * first.yy,
          m.xx * first.x0 + m.xy * first.y0 + m.x0, m.yx * first.x0 + m.yy * first.y0 + m.y0};
}

RectF DeviceBounds(const Matrix& m, const RectF& r) {
  double xs[4] = {r.left, r.right, r.left, r.right}, ys[4] = {r.top, r.top, r.bottom, r.bottom};
  RectF b{1e9f, 1e9f, -1e9f, -1e9f};
  for (int i = 0; i < 4; ++i) {
    float x = static_cast<float>(m.xx * xs[i] + m.xy * ys[i] + m.x0);
    float y = static_cast<float>(m.yx * xs[i] + m.yy * ys[i] + m.y0);
    b.left = std::min(b.left, x);
    b.top = std::min(b.top, y);
    b.right = std::max(b.right, x);
    b.bottom = std::max(b.bottom, y);
  }
  return b;
}

// The path's figures as Direct2D geometry of straight lines (Wine's Direct2D takes far longer to
// fill curves than the many short lines they are cut into here). Open figures stay open for
// strokes and are closed by Direct2D for fills.
ComPtr<ID2D1PathGeometry> MakeGeometry(const Path& path) {
  ComPtr<ID2D1PathGeometry> geometry;
  ComPtr<ID2D1GeometrySink> sink;
  ID2D1Factory* factory = SystemFactory<ID2D1Factory>();
  if (!factory || FAILED(factory->CreatePathGeometry(&geometry)) || FAILED(geometry->Open(&sink)))
    return nullptr;
  sink->SetFillMode(D2D1_FILL_MODE_WINDING);
  std::vector<D2D1_POINT_2F> points;
  for (const Polyline& line : Flatten(path)) {
    if (line.points.size() < 2)
      continue;
    points.clear();
    for (const PointF& p : line.points)
      points.push_back(D2D1::Point2F(p.x, p.y));
    sink->BeginFigure(points[0], D2D1_FIGURE_BEGIN_FILLED);
    sink->AddLines(points.data() + 1, static_cast<UINT32>(points.size() - 1));
    sink->EndFigure(line.closed ? D2D1_FIGURE_END_CLOSED : D2D1_FIGURE_END_OPEN);
  }
  if (FAILED(sink->Close()))
    return nullptr;
  return geometry;
}

// The "on" pieces of a dash pattern along the path, as open figures. Each figure starts the
// pattern anew at the phase, as Cairo does.
Path DashPath(const Path& path, const std::vector<float>& intervals, float phase) {
  Path out;
  float period = 0;
  for (float v : intervals)
    period += std::max(0.f, v);
  if (period <= 0 || intervals.size() % 2 != 0)
    return path;
  for (const Polyline& line : Flatten(path)) {
    size_t index = 0;
    float left = std::fmod(std::max(0.f, phase), period);
    while (left >= intervals[index]) {
      left -= intervals[index];
      index = (index + 1) % intervals.size();
    }
    left = intervals[index] - left;  // what remains of the current interval
    bool drawing = false;
    for (size_t k = 1; k < line.points.size(); ++k) {
      PointF a = line.points[k - 1], b = line.points[k];
      float segment = std::hypot(b.x - a.x, b.y - a.y), done = 0;
      while (segment - done > 0) {
        float step = std::min(left, segment - done);
        float t0 = done / segment, t1 = (done + step) / segment;
        PointF p0{a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0};
        PointF p1{a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1};
        if (index % 2 == 0) {
          if (!drawing)
            out.MoveTo(p0.x, p0.y);
          out.LineTo(p1.x, p1.y);
          drawing = true;
        }
        done += step;
        left -= step;
        if (left <= 0) {
          index = (index + 1) % intervals.size();
          left = intervals[index];
          drawing = false;
        }
      }
    }
  }
  return out;
}

// Whether drawing `src` of an image at `dst` under `m` puts its pixels down unchanged: no scale,
// rotation or skew, and both rectangles on whole pixels. Such draws need no Direct2D.
bool IsPixelCopy(const Matrix& m, const RectF& src, const RectF& dst) {
  auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
  return m.xx == 1 && m.yy == 1 && !m.HasRotationOrSkew() && whole(m.x0 + dst.left) &&
         whole(m.y0 + dst.top) && whole(src.left) && whole(src.top) && whole(src.width()) &&
         whole(src.height()) && std::abs(src.width() - dst.width()) < 1e-6 &&
         std::abs(src.height() - dst.height()) < 1e-6;
}

// How much larger an antialiased shape over `region` is drawn where Direct2D cannot antialias:
// 4 x 4 samples a pixel, fewer for large shapes.
int SupersampleFactor(const Rect& region) {
  double pixels = static_cast<double>(region.width()) * region.height();
  return pixels <= 65536 ? 4 : pixels <= 1048576 ? 2 : 1;
}

// Cairo's premultiplication of a colour with `alpha` (0 to 1) more, so both systems put down the
// same pixel.
uint32_t Premultiplied(Color c, double alpha) {
  double a = ColorA(c) / 255.0 * alpha;
  auto channel = [a](unsigned v) {
    return static_cast<uint32_t>(static_cast<uint16_t>(v / 255.0 * a * 65535.0 + 0.5) >> 8);
  };
  return (channel(255) << 24) | (channel(ColorR(c)) << 16) | (channel(ColorG(c)) << 8) |
         channel(ColorB(c));
}

// The paint's colour at each pixel of `region` (premultiplied BGRA, its alpha included): the
// plain colour or the linear gradient, which is worked out here since Wine's Direct2D clamps every
// gradient.
std::vector<uint8_t> Source(const Paint& paint, const Matrix& m, const Rect& region) {
  size_t count = static_cast<size_t>(region.width()) * region.height();
  std::vector<uint8_t> out(count * 4);
  double alpha = paint.alpha / 255.0;
  if (!paint.shader || paint.shader->colors.size() < 2) {
    uint32_t pixel = Premultiplied(paint.color, alpha);
    for (size_t i = 0; i < count; ++i)
      std::memcpy(out.data() + i * 4, &pixel, 4);
    return out;
  }
  const LinearGradient& g = *paint.shader;
  size_t n = g.colors.size();
  std::vector<std::pair<double, Color>> stops(n);
  for (size_t i = 0; i < n; ++i) {
    double pos = g.positions.size() == n ? g.positions[i] : static_cast<double>(i) / (n - 1);
    stops[i] = {std::clamp(pos, 0.0, 1.0), g.colors[i]};
  }
  std::stable_sort(stops.begin(), stops.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // From device pixels back to the canvas's space, where the gradient lies.
  double det = m.xx * m.yy - m.xy * m.yx;
  if (det == 0)
    det = 1;
  double ixx = m.yy / det, ixy = -m.xy / det, iyx = -m.yx / det, iyy = m.xx / det;
  double dx = g.end.x - g.start.x, dy = g.end.y - g.start.y, length2 = dx * dx + dy * dy;
  for (int y = 0; y < region.height(); ++y)
    for (int x = 0; x < region.width(); ++x) {
      double px = region.left + x + 0.5 - m.x0, py = region.top + y + 0.5 - m.y0;
      double ux = ixx * px + ixy * py, uy = iyx * px + iyy * py;
      double t = length2 > 0 ? ((ux - g.start.x) * dx + (uy - g.start.y) * dy) / length2 : 1;
      if (g.tile == TileMode::kRepeat) {
        t -= std::floor(t);
      } else if (g.tile == TileMode::kMirror) {
        t = std::fmod(std::fabs(t), 2.0);
        if (t > 1)
          t = 2 - t;
      } else {
        t = std::clamp(t, 0.0, 1.0);
      }
      size_t k = 0;
      while (k + 1 < n && stops[k + 1].first < t)
        ++k;
      size_t next = std::min(k + 1, n - 1);
      double span = stops[next].first - stops[k].first;
      double f = t <= stops[k].first ? 0
                 : span > 0          ? std::min(1.0, (t - stops[k].first) / span)
                                     : 1;
      Color a = stops[k].second, b = stops[next].second;
      auto mix = [f](unsigned p, unsigned q) { return p + (static_cast<double>(q) - p) * f; };
      double ca = mix(ColorA(a), ColorA(b)) / 255.0 * alpha;
      uint8_t* o = out.data() + (static_cast<size_t>(y) * region.width() + x) * 4;
      o[0] = static_cast<uint8_t>(mix(ColorB(a), ColorB(b)) * ca + 0.5);
      o[1] = static_cast<uint8_t>(mix(ColorG(a), ColorG(b)) * ca + 0.5);
      o[2] = static_cast<uint8_t>(mix(ColorR(a), ColorR(b)) * ca + 0.5);
      o[3] = static_cast<uint8_t>(ca * 255 + 0.5);
    }
  return out;
}

}  // namespace

struct Canvas::Impl {
  // A Direct2D target over a WIC bitmap.
  struct Scratch {
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
    int width = 0;
    int height = 0;
  };

  // The clip as pixels: `bounds` (device pixels, within the image) and, unless the clip is that
  // rectangle alone, a coverage byte a pixel of `bounds` (filled in by queued steps).
  struct Clip {
    Rect bounds;
    std::vector<uint8_t> coverage;
  };

  // What a queued step does once the batch's pixels are back: `pixels` are the step's slot
  // (premultiplied BGRA, `stride` bytes a row), null for steps that draw nothing with Direct2D.
  using Finish = std::function<void(const uint8_t* pixels, size_t stride)>;
  struct Step {
    Rect slot;
    Finish finish;
  };

  Impl(Canvas* canvas, Image* image) : canvas(canvas), image(image) {}

  // Draws `draw` with Direct2D over `region` (device pixels) scaled by `k`, with the canvas
  // matrix `m`; `finish` gets the result, at the latest when the batch is flushed, in the order
  // of the calls. Regions too large for the batch are drawn at once.
  void Render(const Rect& region, int k, const Matrix& m,
              const std::function<void(ID2D1RenderTarget*)>& draw, Finish finish);
  // As Render, handing `finish` the coverage (a byte a pixel of `region`) of what `draw` puts
  // down with the opaque `brush`; antialiased shapes are drawn larger where Direct2D cannot
  // antialias them.
  // `fill`, when given, is the path `draw` fills and nothing else: where Direct2D does not
  // antialias, its coverage is worked out from the outline instead, with no Direct2D at all.
  void Coverage(const Rect& region, const Matrix& m, bool antialias,
                const std::function<void(ID2D1RenderTarget*, ID2D1Brush*)>& draw,
                std::function<void(std::vector<uint8_t>&)> finish, const Path* fill = nullptr);
  // A CPU step in the batch's order.
  void Queue(std::function<void()> step);
  // Ends the batch: its pixels are read back once and every step finishes, in order.
  void Flush();

  // Draws `draw` on a scratch target of its own and reads the pixels back at once.
  bool Rasterize(const Rect& region, const Matrix& m,
                 const std::function<void(ID2D1RenderTarget*)>& draw, std::vector<uint8_t>* out);
  bool MakeScratch(int width, int height, Scratch* scratch);
  // Whether Direct2D antialiases shapes here (Wine's draws them aliased), tried once.
  bool DrawsAntialiasedShapes();

  // Blends premultiplied `pixels` over `region` of the image through `clip`, scaled by
  // `coverage` (one byte a pixel of the region) when given.
  void Composite(const Clip& clip, const Rect& region, const uint8_t* pixels,
                 const uint8_t* coverage = nullptr);
  // Blends the pixels of `src` (whole pixels of `image`) unscaled at `device` (the same size,
  // on whole pixels) through `clip`, in the batch's order; the pixels are taken now.
  void CopyPixels(const std::shared_ptr<Clip>& clip, const Image& image, const RectF& src,
                  const RectF& device, uint8_t alpha);
  std::shared_ptr<Clip> CurrentClip(const std::vector<CanvasClipState::Op>& ops);

  Canvas* canvas;
  Image* image;  // null once the image is gone
  Matrix matrix;
  std::vector<Matrix> saved_matrices;
  std::shared_ptr<Clip> clip;  // null until needed after a change

  // The batch: slots are packed in rows (shelves) on `current` between BeginDraw and Flush.
  Scratch atlas;
  Scratch large_atlas;
  Scratch* current = nullptr;
  Scratch single;  // for the one test of what Direct2D can do
  bool drawing = false;
  int shelf_x = 0, shelf_y = 0, shelf_height = 0;
  std::vector<Step> steps;
};

namespace {
// The batch's bitmap: small enough that reading it back (which Wine's Direct2D does for the
// whole bitmap) stays cheap.
constexpr int kAtlasSide = 512;
}  // namespace

bool Canvas::Impl::MakeScratch(int width, int height, Scratch* scratch) {
  scratch->width = (width + kScratchStep - 1) / kScratchStep * kScratchStep;
  scratch->height = (height + kScratchStep - 1) / kScratchStep * kScratchStep;
  IWICImagingFactory* wic = SystemFactory<IWICImagingFactory>();
  ID2D1Factory* d2d = SystemFactory<ID2D1Factory>();
  D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
  if (!wic || !d2d ||
      FAILED(wic->CreateBitmap(scratch->width, scratch->height, GUID_WICPixelFormat32bppPBGRA,
                               WICBitmapCacheOnLoad, &scratch->bitmap)) ||
      FAILED(
          d2d->CreateWicBitmapRenderTarget(scratch->bitmap.Get(), properties, &scratch->target))) {
    *scratch = Scratch{};
    return false;
  }
  scratch->target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  return true;
}

bool Canvas::Impl::Rasterize(const Rect& region, const Matrix& m,
                             const std::function<void(ID2D1RenderTarget*)>& draw,
                             std::vector<uint8_t>* out) {
  if ((single.width < region.width() || single.height < region.height()) &&
      !MakeScratch(std::max(single.width, region.width()), std::max(single.height, region.height()),
                   &single))
    return false;
  ID2D1RenderTarget* target = single.target.Get();
  Matrix moved = m;
  moved.x0 -= region.left;
  moved.y0 -= region.top;
  target->BeginDraw();
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  target->Clear(D2D1::ColorF(0, 0, 0, 0));
  target->SetTransform(ToD2D(moved));
  draw(target);
  if (FAILED(target->EndDraw())) {
    single = Scratch{};  // made anew on the next draw
    return false;
  }
  WICRect rect{0, 0, region.width(), region.height()};
  ComPtr<IWICBitmapLock> lock;
  UINT size = 0, stride = 0;
  BYTE* pixels = nullptr;
  if (FAILED(single.bitmap->Lock(&rect, WICBitmapLockRead, &lock)) ||
      FAILED(lock->GetStride(&stride)) || FAILED(lock->GetDataPointer(&size, &pixels)))
    return false;
  size_t row = static_cast<size_t>(region.width()) * 4;
  out->resize(row * region.height());
  for (int y = 0; y < region.height(); ++y)
    std::memcpy(out->data() + y * row, pixels + static_cast<size_t>(y) * stride, row);
  return true;
}

void Canvas::Impl::Render(const Rect& region, int k, const Matrix& m,
                          const std::function<void(ID2D1RenderTarget*)>& draw, Finish finish) {
  int width = region.width() * k, height = region.height() * k;
  Matrix scaled{m.xx * k, m.yx * k, m.xy * k, m.yy * k, m.x0 * k, m.y0 * k};
  if (drawing && (current->width < width || current->height < height))
    Flush();
  if (drawing && shelf_x + width > current->width) {
    shelf_x = 0;
    shelf_y += shelf_height;
    shelf_height = 0;
  }
  if (drawing && shelf_y + height > current->height)
    Flush();
  if (!drawing) {
    if (!image)
      return;
    // Small draws share the small bitmap; a batch that starts with a large one (a window's
    // background picture) gets one of the image's size, and small ones follow it there.
    bool large = width > kAtlasSide || height > kAtlasSide;
    Scratch* pick = large ? &large_atlas : &atlas;
    int want_width = large ? std::max(width, image->width()) : kAtlasSide;
    int want_height = large ? std::max(height, image->height()) : kAtlasSide;
    if ((pick->width < want_width || pick->height < want_height) &&
        !MakeScratch(std::max(pick->width, want_width), std::max(pick->height, want_height), pick))
      return;
    current = pick;
    current->target->BeginDraw();
    current->target->SetTransform(D2D1::Matrix3x2F::Identity());
    current->target->Clear(D2D1::ColorF(0, 0, 0, 0));
    drawing = true;
    shelf_x = shelf_y = shelf_height = 0;
    // One canvas at a time holds draws back for an image: another's land first.
    if (image->pending_canvas_ && image->pending_canvas_ != canvas)
      image->pending_canvas_->FinishPendingDraws();
    image->pending_canvas_ = canvas;
  }
  Rect slot{shelf_x, shelf_y, shelf_x + width, shelf_y + height};
  shelf_x += width;
  shelf_height = std::max(shelf_height, height);
  ID2D1RenderTarget* target = current->target.Get();
  // Each draw stays inside its slot.
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  target->PushAxisAlignedClip(D2D1::RectF(slot.left, slot.top, slot.right, slot.bottom),
                              D2D1_ANTIALIAS_MODE_ALIASED);
  scaled.x0 += slot.left - region.left * k;
  scaled.y0 += slot.top - region.top * k;
  target->SetTransform(ToD2D(scaled));
  draw(target);
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  target->PopAxisAlignedClip();
  steps.push_back({slot, std::move(finish)});
}

void Canvas::Impl::Queue(std::function<void()> step) {
  if (steps.empty()) {
    step();
    return;
  }
  steps.push_back({Rect{}, [step = std::move(step)](const uint8_t*, size_t) { step(); }});
}

void Canvas::Impl::Flush() {
  if (!drawing) {
    for (Step& step : steps)
      step.finish(nullptr, 0);
    steps.clear();
    return;
  }
  drawing = false;
  if (image && image->pending_canvas_ == canvas)
    image->pending_canvas_ = nullptr;
  std::vector<Step> done;
  done.swap(steps);
  ComPtr<IWICBitmapLock> lock;
  UINT size = 0, stride = 0;
  BYTE* pixels = nullptr;
  WICRect rect{0, 0, current->width, current->height};
  bool read = SUCCEEDED(current->target->EndDraw()) &&
              SUCCEEDED(current->bitmap->Lock(&rect, WICBitmapLockRead, &lock)) &&
              SUCCEEDED(lock->GetStride(&stride)) &&
              SUCCEEDED(lock->GetDataPointer(&size, &pixels));
  if (!read)
    *current = Scratch{};  // made anew for the next batch; this one's draws are lost
  for (Step& step : done) {
    if (step.slot.IsEmpty())
      step.finish(nullptr, 0);
    else if (read && image)
      step.finish(pixels + static_cast<size_t>(step.slot.top) * stride + step.slot.left * 4,
                  stride);
  }
}

void Canvas::Impl::Coverage(const Rect& region, const Matrix& m, bool antialias,
                            const std::function<void(ID2D1RenderTarget*, ID2D1Brush*)>& draw,
                            std::function<void(std::vector<uint8_t>&)> finish, const Path* fill) {
  if (antialias && fill && !DrawsAntialiasedShapes()) {
    Queue([coverage = FillCoverage(*fill, m, region), finish = std::move(finish)]() mutable {
      finish(coverage);
    });
    return;
  }
  int k = antialias && !DrawsAntialiasedShapes() ? SupersampleFactor(region) : 1;
  Render(
      region, k, m,
      [&](ID2D1RenderTarget* target) {
        ComPtr<ID2D1SolidColorBrush> white;
        target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white);
        target->SetAntialiasMode(antialias ? D2D1_ANTIALIAS_MODE_PER_PRIMITIVE
                                           : D2D1_ANTIALIAS_MODE_ALIASED);
        if (white)
          draw(target, white.Get());
      },
      [k, w = region.width(), h = region.height(), finish = std::move(finish)](
          const uint8_t* pixels, size_t stride) {
        std::vector<uint8_t> coverage(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            uint32_t sum = 0;
            for (int j = 0; j < k; ++j)
              for (int i = 0; i < k; ++i)
                sum += pixels[static_cast<size_t>(y * k + j) * stride + (x * k + i) * 4 + 3];
            coverage[static_cast<size_t>(y) * w + x] =
                static_cast<uint8_t>((sum + k * k / 2) / (k * k));
          }
        finish(coverage);
      });
}

bool Canvas::Impl::DrawsAntialiasedShapes() {
  static const bool antialiased = [this] {
    // A square from x = 0.5 to 1.5: antialiasing covers both pixels by half.
    std::vector<uint8_t> pixels;
    bool drawn = Rasterize(
        {0, 0, 2, 1}, Matrix{},
        [](ID2D1RenderTarget* target) {
          ComPtr<ID2D1SolidColorBrush> white;
          target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white);
          target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
          if (white)
            target->FillRectangle(D2D1::RectF(0.5f, 0, 1.5f, 1), white.Get());
        },
        &pixels);
    return drawn && pixels[3] > 0 && pixels[3] < 255;
  }();
  return antialiased;
}

std::shared_ptr<Canvas::Impl::Clip> Canvas::Impl::CurrentClip(
    const std::vector<CanvasClipState::Op>& ops) {
  if (clip)
    return clip;
  clip = std::make_shared<Clip>();
  Rect bounds{0, 0, image->width(), image->height()};
  // Rectangles on whole pixels narrow the bounds; every other shape needs coverage.
  std::vector<const CanvasClipState::Op*> shaped;
  for (const auto& op : ops) {
    RectF device = DeviceBounds(op.matrix, op.path.Bounds());
    const auto& verbs = op.path.verbs();
    bool is_rect = verbs.size() == 5 && !op.matrix.HasRotationOrSkew() &&
                   verbs[0] == Path::Verb::kMove && verbs[4] == Path::Verb::kClose;
    for (int v = 1; is_rect && v < 4; ++v)
      is_rect = verbs[v] == Path::Verb::kLine;
    if (is_rect && op.op == ClipOp::kIntersect && !op.antialias) {
      // Without antialiasing a pixel is in when its centre is.
      bounds = bounds.Intersect({static_cast<int>(std::lround(device.left)),
                                 static_cast<int>(std::lround(device.top)),
                                 static_cast<int>(std::lround(device.right)),
                                 static_cast<int>(std::lround(device.bottom))});
      continue;
    }
    if (is_rect && op.op == ClipOp::kIntersect && device.left == std::floor(device.left) &&
        device.top == std::floor(device.top) && device.right == std::floor(device.right) &&
        device.bottom == std::floor(device.bottom)) {
      bounds = bounds.Intersect(device.RoundOut());
      continue;
    }
    if (op.op == ClipOp::kIntersect)
      bounds = bounds.Intersect(device.RoundOut());
    shaped.push_back(&op);
  }
  clip->bounds = bounds;
  if (shaped.empty() || bounds.IsEmpty())
    return clip;
  clip->coverage.assign(static_cast<size_t>(bounds.width()) * bounds.height(), 255);
  for (const CanvasClipState::Op* op : shaped) {
    ComPtr<ID2D1PathGeometry> geometry = MakeGeometry(op->path);
    bool keep_inside = op->op == ClipOp::kIntersect;
    if (!geometry) {
      if (keep_inside)
        std::fill(clip->coverage.begin(), clip->coverage.end(), 0);
      continue;
    }
    Coverage(
        bounds, op->matrix, op->antialias,
        [&](ID2D1RenderTarget* target, ID2D1Brush* brush) {
          target->FillGeometry(geometry.Get(), brush);
        },
        [target = clip, keep_inside](std::vector<uint8_t>& inside) {
          for (size_t i = 0; i < inside.size(); ++i)
            target->coverage[i] = static_cast<uint8_t>(
                Mul255(target->coverage[i], keep_inside ? inside[i] : 255 - inside[i]));
        },
        &op->path);
  }
  return clip;
}

void Canvas::Impl::Composite(const Clip& clip, const Rect& region, const uint8_t* pixels,
                             const uint8_t* coverage) {
  Rect area = region.Intersect(clip.bounds);
  if (area.IsEmpty() || !image)
    return;
  bool shaped = !clip.coverage.empty();
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* to = image->pixels_ + static_cast<size_t>(y) * image->stride();
    const uint8_t* from = pixels + (static_cast<size_t>(y - region.top) * region.width()) * 4;
    const uint8_t* cover =
        coverage ? coverage + static_cast<size_t>(y - region.top) * region.width() : nullptr;
    const uint8_t* clip_row =
        shaped
            ? clip.coverage.data() + static_cast<size_t>(y - clip.bounds.top) * clip.bounds.width()
            : nullptr;
    for (int x = area.left; x < area.right; ++x) {
      const uint8_t* s = from + (x - region.left) * 4;
      uint32_t scale = cover ? cover[x - region.left] : 255;
      if (clip_row)
        scale = Mul255(scale, clip_row[x - clip.bounds.left]);
      if (scale == 0 || (s[3] == 0 && s[0] == 0 && s[1] == 0 && s[2] == 0))
        continue;
      uint32_t sa = Mul255(s[3], scale);
      uint8_t* d = to + x * 4;
      uint32_t keep = 255 - sa;
      for (int c = 0; c < 3; ++c)
        d[c] =
            static_cast<uint8_t>(std::min<uint32_t>(255, Mul255(s[c], scale) + Mul255(d[c], keep)));
      d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, sa + Mul255(d[3], keep)));
    }
  }
}

void Canvas::Impl::CopyPixels(const std::shared_ptr<Clip>& clip, const Image& image,
                              const RectF& src, const RectF& device, uint8_t alpha) {
  Rect to = device.RoundOut();
  Rect region = to.Intersect(clip->bounds);
  if (region.IsEmpty() || !this->image)
    return;
  const uint8_t* source = image.data();
  int from_x = static_cast<int>(std::lround(src.left)) + region.left - to.left;
  int from_y = static_cast<int>(std::lround(src.top)) + region.top - to.top;
  size_t row = static_cast<size_t>(region.width()) * 4;
  std::vector<uint8_t> colour(row * region.height());
  for (int y = 0; y < region.height(); ++y)
    std::memcpy(colour.data() + y * row,
                source + static_cast<size_t>(from_y + y) * image.stride() + from_x * 4, row);
  Queue([this, clip, region, alpha, colour = std::move(colour)] {
    if (alpha == 255) {
      Composite(*clip, region, colour.data());
      return;
    }
    std::vector<uint8_t> faded(static_cast<size_t>(region.width()) * region.height(), alpha);
    Composite(*clip, region, colour.data(), faded.data());
  });
}

bool Canvas::DrawsFasterInParallel() { return false; }

Canvas::Canvas(Image* target) : target_(target), impl_(new Impl(this, target)) {}

Canvas::~Canvas() { FinishPendingDraws(); }

void Canvas::FinishPendingDraws() { impl_->Flush(); }

void Canvas::ForgetTarget() {
  Impl& d = *impl_;
  if (d.drawing)
    d.current->target->EndDraw();
  d.drawing = false;
  d.steps.clear();
  d.image = nullptr;
}

void Canvas::PlatformSave() { impl_->saved_matrices.push_back(impl_->matrix); }

void Canvas::PlatformRestore() {
  if (!impl_->saved_matrices.empty()) {
    impl_->matrix = impl_->saved_matrices.back();
    impl_->saved_matrices.pop_back();
  }
  impl_->clip.reset();
  // Back at the first level a piece of painting is done: its draws land now.
  if (impl_->saved_matrices.empty())
    impl_->Flush();
}

void Canvas::PlatformClip(const Path&, ClipOp, bool) { impl_->clip.reset(); }
void Canvas::PlatformResetClip() { impl_->clip.reset(); }

void Canvas::Translate(float dx, float dy) {
  impl_->matrix = Multiply(impl_->matrix, Matrix{1, 0, 0, 1, dx, dy});
}

void Canvas::Scale(float sx, float sy) {
  impl_->matrix = Multiply(impl_->matrix, Matrix{sx, 0, 0, sy, 0, 0});
}

void Canvas::Rotate(float degrees) {
  double r = degrees * std::numbers::pi / 180.0, c = std::cos(r), s = std::sin(r);
  impl_->matrix = Multiply(impl_->matrix, Matrix{c, s, -s, c, 0, 0});
}

void Canvas::SetMatrix(const Matrix& m) { impl_->matrix = m; }
Matrix Canvas::GetMatrix() const { return impl_->matrix; }

Rect Canvas::GetDeviceClipBounds() const { return impl_->CurrentClip(clip_ops_)->bounds; }

void Canvas::Clear(Color color) {
  std::shared_ptr<Impl::Clip> clip = impl_->CurrentClip(clip_ops_);
  if (clip->bounds.IsEmpty())
    return;
  uint32_t pixel = Premultiplied(color, 1.0);
  impl_->Queue([impl = impl_.get(), clip, pixel] {
    if (!impl->image)
      return;
    uint8_t c[4];
    std::memcpy(c, &pixel, 4);
    const Rect& b = clip->bounds;
    for (int y = b.top; y < b.bottom; ++y) {
      uint8_t* row = impl->image->pixels_ + static_cast<size_t>(y) * impl->image->stride();
      const uint8_t* cover =
          clip->coverage.empty()
              ? nullptr
              : clip->coverage.data() + static_cast<size_t>(y - b.top) * b.width();
      for (int x = b.left; x < b.right; ++x) {
        uint8_t* d = row + x * 4;
        uint32_t m = cover ? cover[x - b.left] : 255;
        for (int k = 0; k < 4; ++k)
          d[k] = static_cast<uint8_t>(Mul255(c[k], m) + Mul255(d[k], 255 - m));
      }
    }
  });
}

namespace {

// Discs at a stroke's open ends (round caps) and at its corners (round joins). Direct2D takes
// caps and joins from the stroke style, but Wine's ignores them; the discs give the same outline
// on both, as a disc of the line's width is what a round cap or join adds.
Path RoundCapsAndJoins(const Path& outline, const Paint& paint, float width) {
  Path discs;
  bool caps = paint.stroke_cap == StrokeCap::kRound;
  bool joins = paint.stroke_join == StrokeJoin::kRound;
  for (const Polyline& line : Flatten(outline)) {
    size_t n = line.points.size();
    for (size_t i = 0; i < n; ++i) {
      bool end = !line.closed && (i == 0 || i + 1 == n);
      if (end ? caps : joins)
        discs.AddCircle(line.points[i].x, line.points[i].y, width / 2);
    }
  }
  return discs;
}

// Whether a stroke needs other caps or joins than Direct2D's defaults (flat, miter).
bool IsShapedStroke(const Paint& paint) {
  return paint.stroke_cap != StrokeCap::kButt || paint.stroke_join != StrokeJoin::kMiter;
}

// The stroke's caps and joins; the miter limit is Cairo's, so both systems cut the same corners.
ComPtr<ID2D1StrokeStyle> MakeStrokeStyle(const Paint& paint) {
  D2D1_CAP_STYLE cap = paint.stroke_cap == StrokeCap::kRound    ? D2D1_CAP_STYLE_ROUND
                       : paint.stroke_cap == StrokeCap::kSquare ? D2D1_CAP_STYLE_SQUARE
                                                                : D2D1_CAP_STYLE_FLAT;
  D2D1_LINE_JOIN join = paint.stroke_join == StrokeJoin::kRound   ? D2D1_LINE_JOIN_ROUND
                        : paint.stroke_join == StrokeJoin::kBevel ? D2D1_LINE_JOIN_BEVEL
                                                                  : D2D1_LINE_JOIN_MITER;
  D2D1_STROKE_STYLE_PROPERTIES properties = {cap, cap, cap, join, 10.f, D2D1_DASH_STYLE_SOLID, 0.f};
  ComPtr<ID2D1StrokeStyle> style;
  ID2D1Factory* factory = SystemFactory<ID2D1Factory>();
  if (!factory || FAILED(factory->CreateStrokeStyle(&properties, nullptr, 0, &style)))
    return nullptr;
  return style;
}

}  // namespace

void Canvas::DrawPath(const Path& path, const Paint& paint) {
  if (path.IsEmpty())
    return;
  Impl& d = *impl_;
  std::shared_ptr<Impl::Clip> clip = d.CurrentClip(clip_ops_);
  bool stroke = paint.style == Paint::Style::kStroke ||
                (paint.style == Paint::Style::kFillAndStroke && paint.stroke_width > 0);
  bool fill = paint.style != Paint::Style::kStroke;
  float width = paint.stroke_width > 0 ? paint.stroke_width : 1.f;
  bool blurred = paint.blur_mask && paint.blur_mask->sigma > 0;
  float sigma = blurred ? paint.blur_mask->sigma : 0;
  float pad = blurred ? std::ceil(3 * sigma) + 1 : 0;
  RectF bounds = path.Bounds();
  if (stroke)
    bounds = bounds.Inset(-width);
  RectF device = DeviceBounds(d.matrix, bounds);
  int ipad = static_cast<int>(pad);
  Rect region =
      RectF(device.left - pad - 1, device.top - pad - 1, device.right + pad + 1,
            device.bottom + pad + 1)
          .RoundOut()
          .Intersect(blurred ? clip->bounds.Inset(-ipad, -ipad, -ipad, -ipad) : clip->bounds);
  if (region.IsEmpty())
    return;
  ComPtr<ID2D1PathGeometry> geometry = MakeGeometry(path);
  ComPtr<ID2D1PathGeometry> dashes;
  if (stroke && !paint.dash_intervals.empty() && !blurred)
    dashes = MakeGeometry(DashPath(path, paint.dash_intervals, paint.dash_phase));
  if (!geometry)
    return;
  ID2D1PathGeometry* outline = dashes ? dashes.Get() : geometry.Get();
  ComPtr<ID2D1StrokeStyle> stroke_style;
  ComPtr<ID2D1PathGeometry> round_parts;
  if (IsShapedStroke(paint)) {
    stroke_style = MakeStrokeStyle(paint);
    Path discs = RoundCapsAndJoins(
        dashes ? DashPath(path, paint.dash_intervals, paint.dash_phase) : path, paint, width);
    if (!discs.IsEmpty())
      round_parts = MakeGeometry(discs);
  }
  // The blur mask draws the outline or the filled shape, as Cairo's does.
  bool fills = blurred ? paint.style != Paint::Style::kStroke : fill;
  bool strokes = blurred ? paint.style == Paint::Style::kStroke : stroke;
  d.Coverage(
      region, d.matrix, paint.antialias,
      [&](ID2D1RenderTarget* target, ID2D1Brush* brush) {
        if (fills)
          target->FillGeometry(geometry.Get(), brush);
        if (strokes)
          target->DrawGeometry(outline, brush, width, stroke_style.Get());
        if (strokes && round_parts)
          target->FillGeometry(round_parts.Get(), brush);
      },
      [&d, clip, region, paint, sigma, blurred, matrix = d.matrix](std::vector<uint8_t>& coverage) {
        if (blurred) {
          // The shape's coverage blurred and, for the outer style, cut where the shape was.
          std::vector<uint8_t> shape = coverage;
          BlurPixels(coverage.data(), region.width(), region.height(), region.width(), 1, sigma,
                     sigma);
          if (paint.blur_mask->style == BlurStyle::kOuter)
            for (size_t i = 0; i < coverage.size(); ++i)
              coverage[i] = static_cast<uint8_t>(Mul255(coverage[i], 255 - shape[i]));
        }
        std::vector<uint8_t> colour = Source(paint, matrix, region);
        d.Composite(*clip, region, colour.data(), coverage.data());
      },
      fills && !strokes ? &path : nullptr);
}

void Canvas::DrawImageRect(const Image& image, const RectF& src_in, const RectF& dst,
                           const Paint& paint) {
  RectF src = src_in.Intersect(RectF(0, 0, image.width(), image.height()));
  if (src.IsEmpty() || dst.IsEmpty())
    return;
  Impl& d = *impl_;
  std::shared_ptr<Impl::Clip> clip = d.CurrentClip(clip_ops_);
  bool blurred =
      paint.image_blur && (paint.image_blur->sigma_x > 0 || paint.image_blur->sigma_y > 0);
  float px = blurred ? std::ceil(3 * paint.image_blur->sigma_x) : 0;
  float py = blurred ? std::ceil(3 * paint.image_blur->sigma_y) : 0;
  RectF device = DeviceBounds(d.matrix, dst);
  Rect region = RectF(device.left - px - 1, device.top - py - 1, device.right + px + 1,
                      device.bottom + py + 1)
                    .RoundOut()
                    .Intersect(clip->bounds);
  if (region.IsEmpty())
    return;
  if (!blurred && IsPixelCopy(d.matrix, src, dst)) {
    d.CopyPixels(clip, image, src, device, paint.alpha);
    return;
  }
  // Only the source rectangle (and a pixel or two around it, which filtering reads) goes to
  // Direct2D; beyond the image's edge the edge pixels repeat, as in Cairo. Reading the pixels
  // first lands what a canvas still holds back for them (this one's too, for a draw of its own
  // image).
  const uint8_t* source = image.data();
  Rect upload = RectF(src.left - 2, src.top - 2, src.right + 2, src.bottom + 2)
                    .RoundOut()
                    .Intersect({0, 0, image.width(), image.height()});
  d.Render(
      region, 1, d.matrix,
      [&](ID2D1RenderTarget* target) {
        ComPtr<ID2D1Bitmap> bitmap;
        D2D1_BITMAP_PROPERTIES properties = D2D1::BitmapProperties(
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
        const uint8_t* first =
            source + static_cast<size_t>(upload.top) * image.stride() + upload.left * 4;
        if (FAILED(target->CreateBitmap(D2D1::SizeU(upload.width(), upload.height()),
                                        const_cast<uint8_t*>(first), image.stride(), properties,
                                        &bitmap)))
          return;
        RectF from = src.Offset(static_cast<float>(-upload.left), static_cast<float>(-upload.top));
        target->DrawBitmap(bitmap.Get(), D2D1::RectF(dst.left, dst.top, dst.right, dst.bottom),
                           blurred ? 1.f : paint.alpha / 255.f,
                           paint.filter_quality == FilterQuality::kNone
                               ? D2D1_BITMAP_INTERPOLATION_MODE_NEAREST_NEIGHBOR
                               : D2D1_BITMAP_INTERPOLATION_MODE_LINEAR,
                           D2D1::RectF(from.left, from.top, from.right, from.bottom));
      },
      [&d, clip, region, paint, blurred](const uint8_t* pixels, size_t stride) {
        size_t row = static_cast<size_t>(region.width()) * 4;
        std::vector<uint8_t> colour(row * region.height());
        for (int y = 0; y < region.height(); ++y)
          std::memcpy(colour.data() + y * row, pixels + y * stride, row);
        if (!blurred) {
          d.Composite(*clip, region, colour.data());
          return;
        }
        BlurPixels(colour.data(), region.width(), region.height(), static_cast<int>(row), 4,
                   paint.image_blur->sigma_x, paint.image_blur->sigma_y);
        std::vector<uint8_t> faded(static_cast<size_t>(region.width()) * region.height(),
                                   paint.alpha);
        d.Composite(*clip, region, colour.data(), paint.alpha == 255 ? nullptr : faded.data());
      });
}

void Canvas::DrawTextLayout(const TextLayout& layout, float x, float y, const Paint& paint) {
  auto* text = static_cast<IDWriteTextLayout*>(layout.platform_layout());
  if (!text || layout.text().empty())
    return;
  Impl& d = *impl_;
  std::shared_ptr<Impl::Clip> clip = d.CurrentClip(clip_ops_);
  Rect ink = layout.ink_bounds();
  RectF box(x + ink.left - 2, y + ink.top - 2, x + ink.right + 2, y + ink.bottom + 2);
  Rect region = DeviceBounds(d.matrix, box).RoundOut().Intersect(clip->bounds);
  if (region.IsEmpty())
    return;
  // Text is antialiased by DirectWrite itself: never drawn larger.
  d.Coverage(
      region, d.matrix, false,
      [&](ID2D1RenderTarget* target, ID2D1Brush* brush) {
        target->DrawTextLayout(D2D1::Point2F(x, y), text, brush);
      },
      [&d, clip, region, paint, matrix = d.matrix](std::vector<uint8_t>& coverage) {
        std::vector<uint8_t> colour = Source(paint, matrix, region);
        d.Composite(*clip, region, colour.data(), coverage.data());
      });
}

void Canvas::DrawTextInBox(const TextLayout& layout, float x, float y, const RectF& box,
                           const Paint& paint) {
  // The box joins the clip for this draw only; a Save and Restore would end the batch.
  Path p;
  p.AddRect(box);
  clip_ops_.push_back({p, GetMatrix(), ClipOp::kIntersect, true});
  impl_->clip.reset();
  DrawTextLayout(layout, x, y, paint);
  clip_ops_.pop_back();
  impl_->clip.reset();
}

}  // namespace gfx
