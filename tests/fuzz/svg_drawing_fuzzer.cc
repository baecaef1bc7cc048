// SVG bytes drawn by RenderSvgDrawing and read by SvgDrawingSize, and the same bytes as path data.
// Whatever the bytes, nothing crashes; an image comes back at the size asked for; path data
// written back from the path it made reads back as the same path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzzcheck.h"
#include "gfx/svgdrawing.h"

namespace {

// The path as absolute path data, each number exact enough to come back as the same float.
std::string Write(const gfx::Path& path) {
  std::string out;
  char number[64];
  auto point = [&](gfx::PointF p) {
    std::snprintf(number, sizeof number, " %.9g %.9g", p.x, p.y);
    out += number;
  };
  size_t i = 0;
  for (auto verb : path.verbs()) {
    switch (verb) {
      case gfx::Path::Verb::kMove:
        out += 'M';
        point(path.points()[i++]);
        break;
      case gfx::Path::Verb::kLine:
        out += 'L';
        point(path.points()[i++]);
        break;
      case gfx::Path::Verb::kCubic:
        out += 'C';
        for (int k = 0; k < 3; ++k)
          point(path.points()[i++]);
        break;
      case gfx::Path::Verb::kClose:
        out += 'Z';
        break;
    }
  }
  return out;
}

bool SamePath(const gfx::Path& a, const gfx::Path& b) {
  if (a.verbs() != b.verbs() || a.points().size() != b.points().size())
    return false;
  for (size_t i = 0; i < a.points().size(); ++i)
    if (a.points()[i].x != b.points()[i].x || a.points()[i].y != b.points()[i].y)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int width = -1, height = -1;
  if (gfx::SvgDrawingSize(bytes, &width, &height))
    Check(width >= 0 && height >= 0);
  // A small image: the drawing's own size may be as large as an image may be.
  if (auto image = gfx::RenderSvgDrawing(bytes, 24, 16))
    Check(image->width() == 24 && image->height() == 16);

  gfx::Path path;
  gfx::AppendSvgPathData(bytes, &path);
  gfx::Path again;
  Check(gfx::AppendSvgPathData(Write(path), &again));
  Check(SamePath(path, again));
  return 0;
}
