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

// Direct2D rasterises each draw into a scratch bitmap the size of what the draw can touch: the
// coverage of shapes and text, the colours of images. The canvas then blends that into the image's
// pixels itself, with the paint's colour or gradient, through the clip. So the image always holds
// what was drawn (the window host and other canvases over the same pixels read it at once),
// canvases on several threads only share memory, and what Wine's Direct2D lacks is done here over
// the pixels: clips by path (its layers ignore their geometry), dashes (it draws them solid),
// gradients' repeat and mirror tiling (it clamps), antialiased shapes (it draws them aliased: they
// are drawn larger and scaled down), the blur mask and the image blur (it has no blur effect).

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

// The path's figures as Direct2D geometry; open figures stay open for strokes and are closed by
// Direct2D for fills.
ComPtr<ID2D1PathGeometry> MakeGeometry(const Path& path, bool even_odd = false) {
  ComPtr<ID2D1PathGeometry> geometry;
  ComPtr<ID2D1GeometrySink> sink;
  ID2D1Factory* factory = SystemFactory<ID2D1Factory>();
  if (!factory || FAILED(factory->CreatePathGeometry(&geometry)) || FAILED(geometry->Open(&sink)))
    return nullptr;
  sink->SetFillMode(even_odd ? D2D1_FILL_MODE_ALTERNATE : D2D1_FILL_MODE_WINDING);
  const auto& pts = path.points();
  bool open = false;
  PointF start, current;
  auto begin = [&](PointF at) {
    sink->BeginFigure(D2D1::Point2F(at.x, at.y), D2D1_FIGURE_BEGIN_FILLED);
    open = true;
    start = current = at;
  };
  size_t i = 0;
  for (auto verb : path.verbs()) {
    switch (verb) {
      case Path::Verb::kMove:
        if (open)
          sink->EndFigure(D2D1_FIGURE_END_OPEN);
        open = false;
        start = current = pts[i++];
        break;
      case Path::Verb::kLine:
        if (!open)
          begin(current);
        sink->AddLine(D2D1::Point2F(pts[i].x, pts[i].y));
        current = pts[i++];
        break;
      case Path::Verb::kCubic:
        if (!open)
          begin(current);
        sink->AddBezier(D2D1::BezierSegment(D2D1::Point2F(pts[i].x, pts[i].y),
                                            D2D1::Point2F(pts[i + 1].x, pts[i + 1].y),
                                            D2D1::Point2F(pts[i + 2].x, pts[i + 2].y)));
        current = pts[i + 2];
        i += 3;
        break;
      case Path::Verb::kClose:
        if (open)
          sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        open = false;
        current = start;
        break;
    }
  }
  if (open)
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
  if (FAILED(sink->Close()))
    return nullptr;
  return geometry;
}

// The path's figures as polylines (curves cut into short lines), each with whether it closes.
struct Polyline {
  std::vector<PointF> points;
  bool closed = false;
};

std::vector<Polyline> Flatten(const Path& path) {
  std::vector<Polyline> out;
  const auto& pts = path.points();
  PointF start, current;
  bool open = false;
  auto ensure_open = [&] {
    if (!open) {
      out.push_back({{current}, false});
      open = true;
    }
  };
  size_t i = 0;
  for (auto verb : path.verbs()) {
    switch (verb) {
      case Path::Verb::kMove:
        open = false;
        start = current = pts[i++];
        break;
      case Path::Verb::kLine:
        ensure_open();
        current = pts[i++];
        out.back().points.push_back(current);
        break;
      case Path::Verb::kCubic: {
        ensure_open();
        PointF p0 = current, p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2];
        float length = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                       std::hypot(p3.x - p2.x, p3.y - p2.y);
        int steps = std::clamp(static_cast<int>(length / 2), 4, 64);
        for (int s = 1; s <= steps; ++s) {
          float t = static_cast<float>(s) / steps, u = 1 - t;
          float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
          out.back().points.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                                       a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
        current = p3;
        i += 3;
        break;
      }
      case Path::Verb::kClose:
        if (open) {
          out.back().closed = true;
          out.back().points.push_back(start);
        }
        open = false;
        current = start;
        break;
    }
  }
  return out;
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

}  // namespace

struct Canvas::Impl {
  // A Direct2D target over a WIC bitmap, cleared before each use.
  struct Scratch {
    ComPtr<IWICBitmap> bitmap;
    ComPtr<ID2D1RenderTarget> target;
    int width = 0;
    int height = 0;
    uint64_t last_use = 0;
  };

  // The clip as pixels: `bounds` (device pixels, within the image) and, unless the clip is that
  // rectangle alone, a coverage byte per pixel of `bounds`.
  struct Clip {
    bool valid = false;
    Rect bounds;
    std::vector<uint8_t> coverage;
  };

  Matrix matrix;
  std::vector<Matrix> saved_matrices;
  std::vector<Scratch> scratches;
  uint64_t uses = 0;
  Clip clip;

  // The pixels `draw` puts down on `target` over `region` (device pixels): cleared, drawn with
  // the device transform moved to the region's corner, and read back into `out` (premultiplied
  // BGRA, region.width() * 4 bytes a row). False when Direct2D failed.
  bool Rasterize(const Rect& region, const Matrix& m,
                 const std::function<void(ID2D1RenderTarget*)>& draw, std::vector<uint8_t>* out);
  Scratch* ScratchFor(int width, int height);
  // The coverage (a byte a pixel of `region`) of what `draw` puts down with the opaque `brush`.
  bool Coverage(const Rect& region, const Matrix& m, bool antialias,
                const std::function<void(ID2D1RenderTarget*, ID2D1Brush*)>& draw,
                std::vector<uint8_t>* out);
  // Whether Direct2D antialiases shapes here (Wine's draws them aliased), tried once.
  bool DrawsAntialiasedShapes();

  // Blends premultiplied `pixels` over `region` of the image through the clip, scaled by
  // `coverage` (one byte a pixel of the region) when given.
  void Composite(Image* image, const Rect& region, const uint8_t* pixels,
                 const uint8_t* coverage = nullptr);
  const Clip& CurrentClip(const Image& image, const std::vector<CanvasClipState::Op>& ops);
};

Canvas::Impl::Scratch* Canvas::Impl::ScratchFor(int width, int height) {
  Scratch* best = nullptr;
  for (Scratch& s : scratches)
    if (s.width >= width && s.height >= height &&
        (!best || s.width * s.height < best->width * best->height))
      best = &s;
  if (!best) {
    if (scratches.size() >= 3) {
      auto oldest = std::min_element(
          scratches.begin(), scratches.end(),
          [](const Scratch& a, const Scratch& b) { return a.last_use < b.last_use; });
      scratches.erase(oldest);
    }
    Scratch s;
    s.width = (width + kScratchStep - 1) / kScratchStep * kScratchStep;
    s.height = (height + kScratchStep - 1) / kScratchStep * kScratchStep;
    IWICImagingFactory* wic = SystemFactory<IWICImagingFactory>();
    ID2D1Factory* d2d = SystemFactory<ID2D1Factory>();
    D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
    if (!wic || !d2d ||
        FAILED(wic->CreateBitmap(s.width, s.height, GUID_WICPixelFormat32bppPBGRA,
                                 WICBitmapCacheOnLoad, &s.bitmap)) ||
        FAILED(d2d->CreateWicBitmapRenderTarget(s.bitmap.Get(), properties, &s.target)))
      return nullptr;
    s.target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    scratches.push_back(std::move(s));
    best = &scratches.back();
  }
  best->last_use = ++uses;
  return best;
}

bool Canvas::Impl::Rasterize(const Rect& region, const Matrix& m,
                             const std::function<void(ID2D1RenderTarget*)>& draw,
                             std::vector<uint8_t>* out) {
  Scratch* scratch = ScratchFor(region.width(), region.height());
  if (!scratch)
    return false;
  ID2D1RenderTarget* target = scratch->target.Get();
  Matrix moved = m;
  moved.x0 -= region.left;
  moved.y0 -= region.top;
  target->BeginDraw();
  target->SetTransform(D2D1::Matrix3x2F::Identity());
  target->Clear(D2D1::ColorF(0, 0, 0, 0));
  target->SetTransform(ToD2D(moved));
  draw(target);
  if (FAILED(target->EndDraw())) {
    // A lost target is made anew on the next draw.
    scratches.clear();
    return false;
  }
  WICRect rect{0, 0, region.width(), region.height()};
  ComPtr<IWICBitmapLock> lock;
  UINT size = 0, stride = 0;
  BYTE* pixels = nullptr;
  if (FAILED(scratch->bitmap->Lock(&rect, WICBitmapLockRead, &lock)) ||
      FAILED(lock->GetStride(&stride)) || FAILED(lock->GetDataPointer(&size, &pixels)))
    return false;
  size_t row = static_cast<size_t>(region.width()) * 4;
  out->resize(row * region.height());
  for (int y = 0; y < region.height(); ++y)
    std::memcpy(out->data() + y * row, pixels + static_cast<size_t>(y) * stride, row);
  return true;
}

namespace {

// How much larger an antialiased shape over `region` is drawn where Direct2D cannot antialias:
// 4 x 4 samples a pixel, fewer for large shapes.
int SupersampleFactor(const Rect& region) {
  double pixels = static_cast<double>(region.width()) * region.height();
  return pixels <= 65536 ? 4 : pixels <= 1048576 ? 2 : 1;
}

}  // namespace

bool Canvas::Impl::Coverage(const Rect& region, const Matrix& m, bool antialias,
                            const std::function<void(ID2D1RenderTarget*, ID2D1Brush*)>& draw,
                            std::vector<uint8_t>* out) {
  int k = antialias && !DrawsAntialiasedShapes() ? SupersampleFactor(region) : 1;
  Rect large{region.left * k, region.top * k, region.right * k, region.bottom * k};
  Matrix scaled{m.xx * k, m.yx * k, m.xy * k, m.yy * k, m.x0 * k, m.y0 * k};
  std::vector<uint8_t> pixels;
  if (!Rasterize(
          large, scaled,
          [&](ID2D1RenderTarget* target) {
            ComPtr<ID2D1SolidColorBrush> white;
            target->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &white);
            target->SetAntialiasMode(antialias ? D2D1_ANTIALIAS_MODE_PER_PRIMITIVE
                                               : D2D1_ANTIALIAS_MODE_ALIASED);
            if (white)
              draw(target, white.Get());
          },
          &pixels))
    return false;
  int w = region.width(), h = region.height(), row = large.width() * 4;
  out->assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t sum = 0;
      for (int j = 0; j < k; ++j)
        for (int i = 0; i < k; ++i)
          sum += pixels[static_cast<size_t>(y * k + j) * row + (x * k + i) * 4 + 3];
      (*out)[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((sum + k * k / 2) / (k * k));
    }
  return true;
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

namespace {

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

const Canvas::Impl::Clip& Canvas::Impl::CurrentClip(const Image& image,
                                                    const std::vector<CanvasClipState::Op>& ops) {
  if (clip.valid)
    return clip;
  clip.valid = true;
  clip.coverage.clear();
  Rect bounds{0, 0, image.width(), image.height()};
  // Rectangles on whole pixels narrow the bounds; every other shape needs coverage.
  std::vector<const CanvasClipState::Op*> shaped;
  for (const auto& op : ops) {
    RectF device = DeviceBounds(op.matrix, op.path.Bounds());
    bool is_rect = op.path.verbs().size() == 5 && !op.matrix.HasRotationOrSkew() &&
                   op.path.verbs()[4] == Path::Verb::kClose;
    if (is_rect)
      for (int k = 1; k < 4; ++k)
        is_rect = is_rect && op.path.verbs()[k] == Path::Verb::kLine;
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
  clip.bounds = bounds;
  if (shaped.empty() || bounds.IsEmpty())
    return clip;
  size_t count = static_cast<size_t>(bounds.width()) * bounds.height();
  clip.coverage.assign(count, 255);
  std::vector<uint8_t> inside;
  for (const CanvasClipState::Op* op : shaped) {
    ComPtr<ID2D1PathGeometry> geometry = MakeGeometry(op->path);
    bool drawn = geometry && Coverage(
                                 bounds, op->matrix, op->antialias,
                                 [&](ID2D1RenderTarget* target, ID2D1Brush* brush) {
                                   target->FillGeometry(geometry.Get(), brush);
                                 },
                                 &inside);
    for (size_t i = 0; i < count; ++i) {
      uint32_t in = drawn ? inside[i] : 0;
      clip.coverage[i] = static_cast<uint8_t>(
          Mul255(clip.coverage[i], op->op == ClipOp::kIntersect ? in : 255 - in));
    }
  }
  return clip;
}

void Canvas::Impl::Composite(Image* image, const Rect& region, const uint8_t* pixels,
                             const uint8_t* coverage) {
  Rect area = region.Intersect(clip.bounds);
  if (area.IsEmpty())
    return;
  bool shaped = !clip.coverage.empty();
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* to = image->data() + static_cast<size_t>(y) * image->stride();
    const uint8_t* from = pixels + (static_cast<size_t>(y - region.top) * region.width()) * 4;
    const uint8_t* cover =
        coverage ? coverage + static_cast<size_t>(y - region.top) * region.width() : nullptr;
    const uint8_t* clip_row =
        shaped
            ? clip.coverage.data() + static_cast<size_t>(y - clip.bounds.top) * clip.bounds.width()
            : nullptr;
    for (int x = area.left; x < area.right; ++x) {
      const uint8_t* s = from + (x - region.left) * 4;
      uint32_t scale = 255;
      if (cover)
        scale = cover[x - region.left];
      if (clip_row)
        scale = Mul255(scale, clip_row[x - clip.bounds.left]);
      uint32_t sa = Mul255(s[3], scale);
      if (sa == 0 && (scale == 0 || s[0] + s[1] + s[2] == 0))
        continue;
      uint8_t* d = to + x * 4;
      uint32_t keep = 255 - sa;
      for (int c = 0; c < 3; ++c)
        d[c] =
            static_cast<uint8_t>(std::min<uint32_t>(255, Mul255(s[c], scale) + Mul255(d[c], keep)));
      d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, sa + Mul255(d[3], keep)));
    }
  }
}

Canvas::Canvas(Image* target) : target_(target), impl_(new Impl) {}

Canvas::~Canvas() = default;

void Canvas::PlatformSave() { impl_->saved_matrices.push_back(impl_->matrix); }

void Canvas::PlatformRestore() {
  if (!impl_->saved_matrices.empty()) {
    impl_->matrix = impl_->saved_matrices.back();
    impl_->saved_matrices.pop_back();
  }
  impl_->clip.valid = false;
}

void Canvas::PlatformClip(const Path&, ClipOp, bool) { impl_->clip.valid = false; }
void Canvas::PlatformResetClip() { impl_->clip.valid = false; }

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

Rect Canvas::GetDeviceClipBounds() const { return impl_->CurrentClip(*target_, clip_ops_).bounds; }

void Canvas::Clear(Color color) {
  const Impl::Clip& clip = impl_->CurrentClip(*target_, clip_ops_);
  if (clip.bounds.IsEmpty())
    return;
  uint32_t pixel = Premultiplied(color, 1.0);
  uint8_t c[4];
  std::memcpy(c, &pixel, 4);
  for (int y = clip.bounds.top; y < clip.bounds.bottom; ++y) {
    uint8_t* row = target_->data() + static_cast<size_t>(y) * target_->stride();
    const uint8_t* cover =
        clip.coverage.empty()
            ? nullptr
            : clip.coverage.data() + static_cast<size_t>(y - clip.bounds.top) * clip.bounds.width();
    for (int x = clip.bounds.left; x < clip.bounds.right; ++x) {
      uint8_t* d = row + x * 4;
      uint32_t m = cover ? cover[x - clip.bounds.left] : 255;
      for (int k = 0; k < 4; ++k)
        d[k] = static_cast<uint8_t>(Mul255(c[k], m) + Mul255(d[k], 255 - m));
    }
  }
}

void Canvas::DrawPath(const Path& path, const Paint& paint) {
  if (path.IsEmpty())
    return;
  Impl& d = *impl_;
  const Impl::Clip& clip = d.CurrentClip(*target_, clip_ops_);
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
  Rect region =
      RectF(device.left - pad - 1, device.top - pad - 1, device.right + pad + 1,
            device.bottom + pad + 1)
          .RoundOut()
          .Intersect(blurred ? clip.bounds.Inset(-static_cast<int>(pad), -static_cast<int>(pad),
                                                 -static_cast<int>(pad), -static_cast<int>(pad))
                             : clip.bounds);
  if (region.IsEmpty())
    return;
  ComPtr<ID2D1PathGeometry> geometry = MakeGeometry(path);
  ComPtr<ID2D1PathGeometry> dashes;
  if (stroke && !paint.dash_intervals.empty() && !blurred)
    dashes = MakeGeometry(DashPath(path, paint.dash_intervals, paint.dash_phase));
  if (!geometry)
    return;
  ID2D1PathGeometry* outline = dashes ? dashes.Get() : geometry.Get();
  // The blur mask draws the outline or the filled shape, as Cairo's does.
  bool fills = blurred ? paint.style != Paint::Style::kStroke : fill;
  bool strokes = blurred ? paint.style == Paint::Style::kStroke : stroke;
  std::vector<uint8_t> coverage;
  if (!d.Coverage(
          region, d.matrix, paint.antialias,
          [&](ID2D1RenderTarget* target, ID2D1Brush* brush) {
            if (fills)
              target->FillGeometry(geometry.Get(), brush);
            if (strokes)
              target->DrawGeometry(outline, brush, width);
          },
          &coverage))
    return;
  if (blurred) {
    // The shape's coverage blurred and, for the outer style, cut where the shape was.
    std::vector<uint8_t> shape = coverage;
    BlurPixels(coverage.data(), region.width(), region.height(), region.width(), 1, sigma, sigma);
    if (paint.blur_mask->style == BlurStyle::kOuter)
      for (size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = static_cast<uint8_t>(Mul255(coverage[i], 255 - shape[i]));
  }
  std::vector<uint8_t> colour = Source(paint, d.matrix, region);
  d.Composite(target_, region, colour.data(), coverage.data());
}

void Canvas::DrawImageRect(const Image& image, const RectF& src_in, const RectF& dst,
                           const Paint& paint) {
  RectF src = src_in.Intersect(RectF(0, 0, image.width(), image.height()));
  if (src.IsEmpty() || dst.IsEmpty())
    return;
  Impl& d = *impl_;
  const Impl::Clip& clip = d.CurrentClip(*target_, clip_ops_);
  bool blurred =
      paint.image_blur && (paint.image_blur->sigma_x > 0 || paint.image_blur->sigma_y > 0);
  float px = blurred ? std::ceil(3 * paint.image_blur->sigma_x) : 0;
  float py = blurred ? std::ceil(3 * paint.image_blur->sigma_y) : 0;
  RectF device = DeviceBounds(d.matrix, dst);
  Rect region = RectF(device.left - px - 1, device.top - py - 1, device.right + px + 1,
                      device.bottom + py + 1)
                    .RoundOut()
                    .Intersect(clip.bounds);
  if (region.IsEmpty())
    return;
  // Only the source rectangle (and a pixel or two around it, which filtering reads) goes to
  // Direct2D; beyond the image's edge the edge pixels repeat, as in Cairo.
  Rect upload = RectF(src.left - 2, src.top - 2, src.right + 2, src.bottom + 2)
                    .RoundOut()
                    .Intersect({0, 0, image.width(), image.height()});
  std::vector<uint8_t> pixels;
  bool drawn = d.Rasterize(
      region, d.matrix,
      [&](ID2D1RenderTarget* target) {
        ComPtr<ID2D1Bitmap> bitmap;
        D2D1_BITMAP_PROPERTIES properties = D2D1::BitmapProperties(
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96, 96);
        const uint8_t* first =
            image.data() + static_cast<size_t>(upload.top) * image.stride() + upload.left * 4;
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
      &pixels);
  if (!drawn)
    return;
  if (blurred) {
    BlurPixels(pixels.data(), region.width(), region.height(), region.width() * 4, 4,
               paint.image_blur->sigma_x, paint.image_blur->sigma_y);
    if (paint.alpha != 255) {
      std::vector<uint8_t> cover(static_cast<size_t>(region.width()) * region.height(),
                                 paint.alpha);
      d.Composite(target_, region, pixels.data(), cover.data());
      return;
    }
  }
  d.Composite(target_, region, pixels.data());
}

void Canvas::DrawTextLayout(const TextLayout& layout, float x, float y, const Paint& paint) {
  auto* text = static_cast<IDWriteTextLayout*>(layout.platform_layout());
  if (!text || layout.text().empty())
    return;
  Impl& d = *impl_;
  const Impl::Clip& clip = d.CurrentClip(*target_, clip_ops_);
  Rect ink = layout.ink_bounds();
  RectF box(x + ink.left - 2, y + ink.top - 2, x + ink.right + 2, y + ink.bottom + 2);
  Rect region = DeviceBounds(d.matrix, box).RoundOut().Intersect(clip.bounds);
  if (region.IsEmpty())
    return;
  // Text is antialiased by DirectWrite itself: no larger drawing.
  std::vector<uint8_t> coverage;
  if (!d.Coverage(
          region, d.matrix, false,
          [&](ID2D1RenderTarget* target, ID2D1Brush* brush) {
            target->DrawTextLayout(D2D1::Point2F(x, y), text, brush);
          },
          &coverage))
    return;
  std::vector<uint8_t> colour = Source(paint, d.matrix, region);
  d.Composite(target_, region, colour.data(), coverage.data());
}

void Canvas::DrawTextInBox(const TextLayout& layout, float x, float y, const RectF& box,
                           const Paint& paint) {
  int saved = Save();
  ClipRect(box, ClipOp::kIntersect, true);
  DrawTextLayout(layout, x, y, paint);
  RestoreToCount(saved);
}

}  // namespace gfx
