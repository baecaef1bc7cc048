// Temporary (see README.md): the drawing layer's interface, drawing nothing. Images are blank
// pixel buffers of the right size; text is measured as 7 pixels a character.
#include <cstring>
#include <vector>

#include "gfx/blur.h"
#include "gfx/canvas.h"
#include "gfx/image.h"
#include "gfx/picturecache.h"
#include "gfx/text.h"

// Backs each Image: a zeroed buffer of four bytes a pixel, row after row, which Image owns from
// its constructor and deletes in its destructor.
struct _cairo_surface {
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
};

namespace gfx {

std::shared_ptr<Image> Image::Create(int width, int height) {
  auto* surface = new _cairo_surface;
  surface->width = std::max(width, 0);
  surface->height = std::max(height, 0);
  // Negative sizes were clamped to 0 above, so the buffer is empty rather than huge. For 10 by 3
  // it holds 120 zero bytes.
  surface->pixels.assign(static_cast<size_t>(surface->width) * surface->height * 4, 0);
  return std::shared_ptr<Image>(new Image(surface));
}
// Yields null for fewer than 24 bytes or without "PNG" at bytes 1 to 3, and otherwise a blank
// image whose size comes from the bytes themselves.
std::shared_ptr<Image> Image::DecodePng(std::string_view bytes) {
  if (bytes.size() < 24 || bytes.substr(1, 3) != "PNG")
    return nullptr;
  // Reads four bytes, most significant first, as an int. A set top bit gives a negative int, which
  // Create clamps to 0.
  auto be32 = [&](size_t at) {
    return static_cast<int>(
        (static_cast<uint8_t>(bytes[at]) << 24) | (static_cast<uint8_t>(bytes[at + 1]) << 16) |
        (static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]));
  };
  // The width is at byte 16 and the height at byte 20. Their last bytes end at 23, hence the
  // 24-byte minimum.
  return Create(be32(16), be32(20));
}
std::shared_ptr<Image> Image::DecodeSvg(std::string_view, int width, int height) {
  // A width or height that is not positive falls back to 16.
  return Create(width > 0 ? width : 16, height > 0 ? height : 16);
}
bool Image::SvgSize(std::string_view, int* width, int* height) {
  *width = *height = 16;
  return true;
}
// Never null: bytes that are not PNG become a blank image at the given size, or 16 by 16.
std::shared_ptr<Image> Image::Decode(std::string_view bytes, int svg_width, int svg_height) {
  auto png = DecodePng(bytes);
  return png ? png : DecodeSvg(bytes, svg_width, svg_height);
}
// The given pixels are neither read nor kept; the result is a new blank image of the same size.
std::shared_ptr<Image> Image::WrapPixels(uint8_t*, int width, int height, int) {
  return Create(width, height);
}
Image::Image(cairo_surface_t* surface)
    : surface_(surface), width_(surface->width), height_(surface->height) {}
Image::~Image() { delete surface_; }
// Matches the buffer's rows, four bytes a pixel with no padding.
int Image::stride() const { return width_ * 4; }
uint8_t* Image::data() { return surface_->pixels.data(); }
const uint8_t* Image::data() const { return surface_->pixels.data(); }
Color Image::PixelAt(int, int) const { return 0; }
void Image::Clear(Color) {}
std::string Image::EncodePng() const { return {}; }
void Image::MarkDirty() {}

Canvas::Canvas(Image* target) : target_(target), cr_(nullptr) {}
Canvas::~Canvas() = default;
// Returns the depth before this save, then deepens it by one.
int Canvas::Save() { return save_count_++; }
// The depth never drops below 1, so an extra Restore does nothing.
void Canvas::Restore() {
  if (save_count_ > 1)
    --save_count_;
}
// Clamps to between 1 and the current depth. With a depth of 3, count 5 leaves 3 and count 0 gives
// 1.
void Canvas::RestoreToCount(int count) { save_count_ = std::max(1, std::min(count, save_count_)); }
void Canvas::Translate(float, float) {}
void Canvas::Scale(float, float) {}
void Canvas::Rotate(float) {}
void Canvas::SetMatrix(const Matrix&) {}
Matrix Canvas::GetMatrix() const { return {}; }
void Canvas::ClipRect(const RectF&, ClipOp, bool) {}
void Canvas::ClipPath(const Path&, ClipOp, bool) {}
// The whole target counts as the clip, since clipping is ignored; an empty rect when there is no
// target.
Rect Canvas::GetDeviceClipBounds() const {
  return target_ ? Rect{0, 0, target_->width(), target_->height()} : Rect{};
}
CanvasClipState Canvas::GetClipState() const { return {}; }
void Canvas::ApplyClipState(const CanvasClipState&) {}
void Canvas::Clear(Color) {}
void Canvas::DrawRect(const RectF&, const Paint&) {}
void Canvas::DrawPath(const Path&, const Paint&) {}
void Canvas::DrawRoundRect(const RectF&, float, const Paint&) {}
void Canvas::DrawCircle(float, float, float, const Paint&) {}
void Canvas::DrawLine(PointF, PointF, const Paint&) {}
void Canvas::DrawImageRect(const Image&, const RectF&, const RectF&, const Paint&) {}
void Canvas::DrawImageNine(const Image&, const Rect&, const RectF&, const Paint&) {}
void Canvas::DrawText(std::string_view, const RectF&, const Font&, const Paint&, unsigned) {}
void Canvas::DrawTextLayout(const TextLayout&, float, float, const Paint&) {}

namespace {
constexpr float kCharWidth = 7;
float LineHeight(const Font& font) { return static_cast<float>(font.size) * 1.25f; }
}  // namespace

FontMetrics GetFontMetrics(const Font& font) {
  float size = static_cast<float>(font.size);
  // For size 12 this gives 12, 3 and 15.
  return {size, size * 0.25f, LineHeight(font)};
}

TextLayout::TextLayout(std::string_view text, const Font&, float, bool, bool, unsigned)
    : text_(text), layout_(nullptr) {}
TextLayout::~TextLayout() = default;
// Counts bytes, not characters: "abc" is 21 wide, and "ö", two bytes in UTF-8, is 14.
float TextLayout::width() const { return kCharWidth * static_cast<float>(text_.size()); }
float TextLayout::height() const { return 15; }
float TextLayout::baseline() const { return 12; }
int TextLayout::line_count() const { return 1; }
bool TextLayout::is_ellipsized() const { return false; }
float TextLayout::XForIndex(size_t index) const {
  return kCharWidth * static_cast<float>(std::min(index, text_.size()));
}
size_t TextLayout::IndexForX(float x) const {
  // Truncates. x = 20 gives 20 / 7 = 2, a negative x gives 0, and an x past the end gives the
  // text's size.
  return std::min(text_.size(), static_cast<size_t>(std::max(0.f, x) / kCharWidth));
}
// Steps one byte at a time and stays within 0 and the text's size.
size_t TextLayout::NextIndex(size_t index) const { return std::min(index + 1, text_.size()); }
size_t TextLayout::PrevIndex(size_t index) const { return index > 0 ? index - 1 : 0; }

SizeF MeasureText(std::string_view text, const Font& font, float, unsigned) {
  // "hello" at size 12 measures 35 by 15.
  return {kCharWidth * static_cast<float>(text.size()), LineHeight(font)};
}

void PictureCache::Enable(std::filesystem::path) {}
void PictureCache::Disable() {}
ImagePtr PictureCache::GetOrDecode(std::string_view, std::string_view,
                                   const std::function<ImagePtr()>& decode) {
  // Nothing is kept, so every call decodes again.
  return decode();
}

void BlurSurface(cairo_surface_t*, float, float) {}

}  // namespace gfx
