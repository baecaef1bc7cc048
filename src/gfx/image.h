#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "gfx/color.h"
#include "gfx/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

// A 32-bit premultiplied ARGB image in native byte order (BGRA in memory on little-endian
// machines), rows top-down. Canvases draw into it; it may also be the source of a draw.
class Image {
 public:
  // A transparent image; null for a size that is not positive or too large.
  static std::shared_ptr<Image> Create(int width, int height);
  // Decodes PNG bytes; null when they are no PNG.
  static std::shared_ptr<Image> DecodePng(std::string_view bytes);
  // Rasterises SVG bytes at width x height; a zero width or height takes the drawing's own size
  // (keeping its aspect when the other is given). Null when the bytes are no SVG.
  static std::shared_ptr<Image> DecodeSvg(std::string_view bytes, int width = 0, int height = 0);
  // The drawing's own size in pixels; false when the bytes are no SVG.
  static bool SvgSize(std::string_view bytes, int* width, int* height);
  // PNG or SVG by content: an SVG starts (after blanks) with "<".
  static std::shared_ptr<Image> Decode(std::string_view bytes, int svg_width = 0,
                                       int svg_height = 0);
  // An image over pixels owned elsewhere (32-bit premultiplied, `stride` bytes a row), which
  // must outlive it. Several wrappers of one buffer may be drawn into from different threads
  // as long as they touch different pixels. Null for bad sizes.
  static std::shared_ptr<Image> WrapPixels(uint8_t* data, int width, int height, int stride);

  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  int stride() const;
  uint8_t* data();
  const uint8_t* data() const;

  // The pixel as 0xAARRGGBB, not premultiplied; 0 outside the image.
  Color PixelAt(int x, int y) const;
  void Clear(Color color = 0);
  // Encodes as PNG; empty on failure.
  std::string EncodePng() const;

  // The Cairo surface behind the image, for the drawing layer's own use.
  cairo_surface_t* surface() const { return surface_; }
  // Call after writing pixels through data() directly.
  void MarkDirty();

 private:
  explicit Image(cairo_surface_t* surface);
  cairo_surface_t* surface_;
  int width_;
  int height_;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace gfx
