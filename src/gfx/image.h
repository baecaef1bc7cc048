#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/color.h"
#include "gfx/geometry.h"

namespace gfx {

class Canvas;

// A 32-bit premultiplied ARGB image in native byte order (BGRA in memory on little-endian
// machines), rows top-down: the layout the window hosts hand to the system as they are.
// Canvases draw into it; it may also be the source of a draw. data() always holds what was drawn:
// a canvas that holds draws back (Windows draws in batches) lands them when the pixels are read.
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
  int stride() const { return stride_; }
  uint8_t* data();
  const uint8_t* data() const;

  // The pixel as 0xAARRGGBB, not premultiplied; 0 outside the image.
  Color PixelAt(int x, int y) const;
  void Clear(Color color = 0);
  // Encodes as PNG; empty on failure.
  std::string EncodePng() const;

  // Call after writing pixels through data() directly.
  void MarkDirty();

 private:
  friend class Canvas;

  // `keeper` is the platform's object over the pixels (a Cairo surface on Linux), which owns
  // them unless they belong to the caller of WrapPixels.
  Image(uint8_t* pixels, int width, int height, int stride, std::shared_ptr<void> keeper);
  void* platform_surface() const { return keeper_.get(); }

  uint8_t* pixels_;
  int width_;
  int height_;
  int stride_;
  std::shared_ptr<void> keeper_;
  // The canvas whose draws into these pixels are still held back.
  mutable Canvas* pending_canvas_ = nullptr;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace gfx
