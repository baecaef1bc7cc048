/*
 * Image code that is not platform-specific: construction, the destructor's handling of a canvas
 * still holding draws, choosing between PNG and SVG by content, and reading single pixels.
 */
#include "gfx/image.h"

#include <algorithm>
#include <cstring>

#include "gfx/canvas.h"

namespace gfx {

Image::Image(uint8_t* pixels, int width, int height, int stride, std::shared_ptr<void> keeper)
    : pixels_(pixels),
      width_(width),
      height_(height),
      stride_(stride),
      keeper_(std::move(keeper)) {}

Image::~Image() {
  // A canvas still holding draws for these pixels is told to forget its target, as the pixels go
  // with this image.
  if (pending_canvas_)
    pending_canvas_->ForgetTarget();
}

std::shared_ptr<Image> Image::Decode(std::string_view bytes, int svg_width, int svg_height) {
  size_t i = 0;
  // Skips blanks and the bytes of a UTF-8 byte-order mark, so an indented or marked SVG is still
  // found; empty or other input goes to DecodePng.
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' ||
                              bytes[i] == '\n' || static_cast<unsigned char>(bytes[i]) == 0xEF ||
                              static_cast<unsigned char>(bytes[i]) == 0xBB ||
                              static_cast<unsigned char>(bytes[i]) == 0xBF))
    ++i;
  if (i < bytes.size() && bytes[i] == '<')
    return DecodeSvg(bytes, svg_width, svg_height);
  return DecodePng(bytes);
}

Color Image::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_)
    return 0;
  const uint8_t* row = data() + static_cast<size_t>(y) * stride();
  uint32_t p;
  std::memcpy(&p, row + x * 4, 4);
  unsigned a = p >> 24;
  if (a == 0)
    return 0;
  // Undoes premultiplication with rounding, capped at 255: a=128, c=64 gives (16320+64)/128 = 128.
  auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return ColorARGB(a, un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff));
}

}  // namespace gfx
