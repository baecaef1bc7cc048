/*
 * Implements Image on Windows over plain memory: Create allocates a tightly packed zeroed buffer,
 * and WrapPixels keeps no owner. data() first makes the canvas that holds draws for these pixels
 * finish them. PNGs are decoded and encoded through WIC from the shared factory, converting to
 * premultiplied BGRA and back to straight BGRA. SVGs go to the drawing renderer of svgdrawing.h.
 * Clear and EncodePng round as Cairo does, so both platforms give the same pixels.
 */
#include "gfx/image.h"

#include <windows.h>

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/factories_win.h"
#include "gfx/svgdrawing.h"

namespace gfx {

namespace {

using Microsoft::WRL::ComPtr;

constexpr int kMaxSide = 16384;

// Premultiplies as Cairo does, so that both systems fill an image with the same pixel.
uint8_t Premultiply(uint8_t c, uint8_t a) {
  // Rounds through a 16-bit value: c=255, a=128 gives 32896.5, truncated to 32896, and shifted
  // right by 8 to 128.
  auto to_short = [](double v) { return static_cast<uint16_t>(v * 65535.0 + 0.5); };
  return static_cast<uint8_t>(to_short(c / 255.0 * (a / 255.0)) >> 8);
}

}  // namespace

std::shared_ptr<Image> Image::Create(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return nullptr;
  // calloc: large images get pages that are zero until written.
  auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(width) * height, 4));
  if (!pixels)
    return nullptr;
  // The keeper frees the buffer with free to match calloc; the stride is exactly width*4.
  std::shared_ptr<void> keeper(pixels, [](void* p) { std::free(p); });
  return std::shared_ptr<Image>(new Image(pixels, width, height, width * 4, std::move(keeper)));
}

std::shared_ptr<Image> Image::WrapPixels(uint8_t* data, int width, int height, int stride) {
  if (!data || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      stride < width * 4)
    return nullptr;
  // No keeper: the caller owns the buffer and must keep it alive.
  return std::shared_ptr<Image>(new Image(data, width, height, stride, nullptr));
}

uint8_t* Image::data() {
  // Draws a canvas still holds back are landed first, so the caller sees, and may overwrite, what
  // was drawn.
  if (pending_canvas_)
    pending_canvas_->FinishPendingDraws();
  return pixels_;
}

const uint8_t* Image::data() const {
  if (pending_canvas_)
    pending_canvas_->FinishPendingDraws();
  return pixels_;
}

// Canvases read the pixels afresh for every draw: nothing to forget.
void Image::MarkDirty() {}

std::shared_ptr<Image> Image::DecodePng(std::string_view bytes) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
    return nullptr;
  // Asking for WIC's factory also readies COM on this thread; a null factory makes decoding fail.
  IWICImagingFactory* factory = SystemFactory<IWICImagingFactory>();
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  UINT width = 0, height = 0;
  // Each step runs only if all before it succeeded; any failure, a zero side or a side above
  // kMaxSide gives null. The converter yields premultiplied BGRA, the layout Image stores.
  if (!factory || FAILED(factory->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()))) ||
      FAILED(factory->CreateDecoder(GUID_ContainerFormatPng, nullptr, &decoder)) ||
      FAILED(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
      width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      FAILED(factory->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0,
                                   WICBitmapPaletteTypeCustom)))
    return nullptr;
  auto image = Create(static_cast<int>(width), static_cast<int>(height));
  // Copies the whole frame; the buffer size given is stride times height.
  if (!image || FAILED(converter->CopyPixels(nullptr, image->stride(),
                                             image->stride() * image->height(), image->data())))
    return nullptr;
  return image;
}

// Windows has no SVG library: the skin's drawings go through our own renderer.
bool Image::SvgSize(std::string_view bytes, int* width, int* height) {
  return SvgDrawingSize(bytes, width, height);
}

std::shared_ptr<Image> Image::DecodeSvg(std::string_view bytes, int width, int height) {
  return RenderSvgDrawing(bytes, width, height);
}

void Image::Clear(Color color) {
  uint8_t a = ColorA(color);
  // Premultiplied once and then written row by row; rows are stride apart, so the padding of
  // wrapped buffers is left alone.
  uint32_t pixel = (uint32_t{a} << 24) | (uint32_t{Premultiply(ColorR(color), a)} << 16) |
                   (uint32_t{Premultiply(ColorG(color), a)} << 8) | Premultiply(ColorB(color), a);
  // Held-back canvas draws land before the fill, not after it.
  uint8_t* pixels = data();
  for (int y = 0; y < height_; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride_);
    std::fill(row, row + width_, pixel);
  }
}

std::string Image::EncodePng() const {
  // PNG keeps colours straight: undo the premultiplication as Cairo's writer does.
  std::vector<uint8_t> straight(static_cast<size_t>(width_) * height_ * 4);
  const uint8_t* pixels = data();
  for (int y = 0; y < height_; ++y) {
    const uint8_t* from = pixels + static_cast<size_t>(y) * stride_;
    uint8_t* to = straight.data() + static_cast<size_t>(y) * width_ * 4;
    for (int x = 0; x < width_ * 4; x += 4) {
      unsigned alpha = from[x + 3];
      for (int c = 0; c < 3; ++c)
        to[x + c] = alpha ? static_cast<uint8_t>((from[x + c] * 255u + alpha / 2) / alpha) : 0;
      to[x + 3] = static_cast<uint8_t>(alpha);
    }
  }
  IWICImagingFactory* factory = SystemFactory<IWICImagingFactory>();
  ComPtr<IStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> properties;
  // SetPixelFormat may switch to a format it prefers; anything other than straight BGRA counts as
  // failure.
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  // The stream grows in global memory that it frees itself (TRUE).
  if (!factory || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ||
      FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
      FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(&frame, &properties)) ||
      FAILED(frame->Initialize(properties.Get())) ||
      FAILED(frame->SetSize(static_cast<UINT>(width_), static_cast<UINT>(height_))) ||
      FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat32bppBGRA ||
      FAILED(frame->WritePixels(static_cast<UINT>(height_), static_cast<UINT>(width_) * 4,
                                static_cast<UINT>(straight.size()), straight.data())) ||
      FAILED(frame->Commit()) || FAILED(encoder->Commit()))
    return {};
  STATSTG stat{};
  LARGE_INTEGER start{};
  // Writing leaves the stream's position at the end, so Stat gives the size and Seek rewinds
  // before the read.
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) ||
      FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)))
    return {};
  std::string out(static_cast<size_t>(stat.cbSize.QuadPart), '\0');
  ULONG read = 0;
  // A short read counts as failure, so a partial PNG is never returned.
  if (FAILED(stream->Read(out.data(), static_cast<ULONG>(out.size()), &read)) || read != out.size())
    return {};
  return out;
}

}  // namespace gfx
