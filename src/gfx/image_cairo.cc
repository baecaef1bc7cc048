/*
 * Implements Image on Linux over Cairo image surfaces: each image keeps its surface, data()
 * flushes Cairo before handing out pixels, and MarkDirty tells Cairo of direct writes. PNGs go
 * through Cairo's stream reader and writer with callbacks over a string view or string, and
 * non-ARGB32 results are painted onto a fresh ARGB32 image. SVGs go through librsvg, opened with
 * dlopen on first use. DecodeSvg scales a drawing's intrinsic size, or its viewBox, to the
 * requested size.
 */
#include "gfx/image.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/logging.h"

namespace gfx {

namespace {

// Cursor for Cairo's PNG reader; offset counts the bytes already handed out.
struct ReadState {
  std::string_view bytes;
  size_t offset = 0;
};

cairo_status_t ReadFromView(void* closure, unsigned char* data, unsigned int length) {
  auto* state = static_cast<ReadState*>(closure);
  // A request past the end is a read error, not a short read; offset never passes size, so the
  // subtraction cannot wrap.
  if (state->bytes.size() - state->offset < length)
    return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, state->bytes.data() + state->offset, length);
  state->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t WriteToString(void* closure, const unsigned char* data, unsigned int length) {
  // Appends every chunk, so the string that EncodePng starts empty ends up holding the whole PNG.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Largest width or height that Create and WrapPixels accept.
constexpr int kMaxSide = 16384;

// An image over the pixels of `surface`, which it keeps (and owns unless they are foreign).
std::shared_ptr<cairo_surface_t> Keep(cairo_surface_t* surface) {
  // Destroys the surface when the last holder goes; Cairo frees the pixels only when it allocated
  // them itself.
  return std::shared_ptr<cairo_surface_t>(surface, cairo_surface_destroy);
}

// The calls of librsvg, loaded when the first SVG is drawn: its code is large, and a start whose
// pictures all come from the picture cache then never maps it.
struct SvgFunctions {
  decltype(&rsvg_handle_new_from_data) new_from_data;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size_in_pixels;
  decltype(&rsvg_handle_get_intrinsic_dimensions) intrinsic_dimensions;
  decltype(&rsvg_handle_render_document) render_document;
};

// Null when librsvg cannot be loaded; every SVG then counts as unreadable.
const SvgFunctions* Svg() {
  // A function-local static: the library is opened once, even under concurrent first calls, and a
  // failure stays remembered as null.
  static const SvgFunctions* functions = []() -> const SvgFunctions* {
    void* library = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* reason = dlerror();
      LOG(ERROR) << "SVG pictures cannot be drawn: " << (reason ? reason : "no librsvg");
      return nullptr;
    }
    // Static so the returned pointer outlives the lambda; the library is never closed, which keeps
    // these function pointers valid.
    static SvgFunctions loaded{
        reinterpret_cast<decltype(&rsvg_handle_new_from_data)>(
            dlsym(library, "rsvg_handle_new_from_data")),
        reinterpret_cast<decltype(&rsvg_handle_get_intrinsic_size_in_pixels)>(
            dlsym(library, "rsvg_handle_get_intrinsic_size_in_pixels")),
        reinterpret_cast<decltype(&rsvg_handle_get_intrinsic_dimensions)>(
            dlsym(library, "rsvg_handle_get_intrinsic_dimensions")),
        reinterpret_cast<decltype(&rsvg_handle_render_document)>(
            dlsym(library, "rsvg_handle_render_document"))};
    // All four calls are required; lacking any one disables SVG entirely instead of failing during
    // a draw.
    if (!loaded.new_from_data || !loaded.intrinsic_size_in_pixels || !loaded.intrinsic_dimensions ||
        !loaded.render_document) {
      LOG(ERROR) << "SVG pictures cannot be drawn: librsvg lacks a call";
      return nullptr;
    }
    return &loaded;
  }();
  return functions;
}

RsvgHandle* OpenSvg(std::string_view bytes) {
  // Empty input or no librsvg gives null, which callers treat as bytes that are no SVG.
  if (bytes.empty() || !Svg())
    return nullptr;
  GError* error = nullptr;
  RsvgHandle* handle =
      Svg()->new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error);
  // The error text is dropped; a null handle alone signals failure.
  if (error)
    g_error_free(error);
  return handle;
}

bool HandleSize(RsvgHandle* handle, double* width, double* height) {
  // Prefers librsvg's pixel size; when that fails or has a zero side, the viewBox is used, and no
  // viewBox or a degenerate one means no size.
  if (Svg()->intrinsic_size_in_pixels(handle, width, height) && *width > 0 && *height > 0)
    return true;
  gboolean has_width, has_height, has_viewbox;
  RsvgLength w, h;
  RsvgRectangle viewbox{};
  Svg()->intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
  if (!has_viewbox)
    return false;
  *width = viewbox.width;
  *height = viewbox.height;
  return *width > 0 && *height > 0;
}

}  // namespace

// Every image keeps the Cairo surface that its pixels were made with, as Cairo knows more about
// a surface of its own (a new one is known to be clear) and draws some things differently.
std::shared_ptr<Image> Image::Create(int width, int height) {
  // Oversized sides are refused before Cairo allocates anything.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // On failure Cairo returns an error surface, not null, and it must still be destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return std::shared_ptr<Image>(new Image(cairo_image_surface_get_data(s), width, height,
                                          cairo_image_surface_get_stride(s), Keep(s)));
}

std::shared_ptr<Image> Image::WrapPixels(uint8_t* data, int width, int height, int stride) {
  // The stride must hold a row of four-byte pixels: at least 400 bytes for width 100.
  if (!data || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      stride < width * 4)
    return nullptr;
  cairo_surface_t* s =
      cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return std::shared_ptr<Image>(new Image(data, width, height, stride, Keep(s)));
}

uint8_t* Image::data() {
  // Flushing lands Cairo's pending drawing in the pixels before the caller touches them.
  cairo_surface_flush(static_cast<cairo_surface_t*>(platform_surface()));
  return pixels_;
}

const uint8_t* Image::data() const {
  cairo_surface_flush(static_cast<cairo_surface_t*>(platform_surface()));
  return pixels_;
}

void Image::MarkDirty() {
  // After direct writes Cairo must be told, or it may keep using what it cached of the surface.
  cairo_surface_mark_dirty(static_cast<cairo_surface_t*>(platform_surface()));
}

std::shared_ptr<Image> Image::DecodePng(std::string_view bytes) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // The eight-byte PNG signature is checked first, so other bytes fail before reaching Cairo.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
    return nullptr;
  ReadState state{bytes, 0};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadFromView, &state);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    // Bring every PNG to the one format the canvas draws with.
    auto image = Create(w, h);
    if (!image) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    // Painting onto the new, clear surface copies the decoded pixels into ARGB32; the decoded
    // surface is then destroyed.
    cairo_t* cr = cairo_create(static_cast<cairo_surface_t*>(image->platform_surface()));
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return image;
  }
  // The decoded surface keeps its pixels: no copy of a large background.
  return std::shared_ptr<Image>(
      new Image(cairo_image_surface_get_data(s), w, h, cairo_image_surface_get_stride(s), Keep(s)));
}

bool Image::SvgSize(std::string_view bytes, int* width, int* height) {
  RsvgHandle* handle = OpenSvg(bytes);
  if (!handle)
    return false;
  double w = 0, h = 0;
  // Rounds to whole pixels, e.g. 15.6 x 10.4 becomes 16 x 10; on failure the outputs are left
  // untouched.
  bool ok = HandleSize(handle, &w, &h);
  g_object_unref(handle);
  if (ok) {
    *width = static_cast<int>(std::lround(w));
    *height = static_cast<int>(std::lround(h));
  }
  return ok;
}

std::shared_ptr<Image> Image::DecodeSvg(std::string_view bytes, int width, int height) {
  RsvgHandle* handle = OpenSvg(bytes);
  if (!handle)
    return nullptr;
  double w = 0, h = 0;
  // A drawing with no size of its own takes the requested sides, or 16 for any side not given.
  if (!HandleSize(handle, &w, &h)) {
    w = width > 0 ? width : 16;
    h = height > 0 ? height : 16;
  }
  // Fills in missing sides from the aspect: a 32x16 drawing asked at width 0, height 8 gets width
  // lround(32*8/16) = 16.
  if (width <= 0 && height <= 0) {
    width = static_cast<int>(std::lround(w));
    height = static_cast<int>(std::lround(h));
  } else if (width <= 0) {
    width = static_cast<int>(std::lround(w * height / h));
  } else if (height <= 0) {
    height = static_cast<int>(std::lround(h * width / w));
  }
  // Rounding can give zero for a very thin drawing; at least one pixel a side keeps Create from
  // refusing.
  auto image = Create(std::max(width, 1), std::max(height, 1));
  if (!image) {
    g_object_unref(handle);
    return nullptr;
  }
  cairo_surface_t* target = static_cast<cairo_surface_t*>(image->platform_surface());
  cairo_t* cr = cairo_create(target);
  RsvgRectangle viewport{0, 0, static_cast<double>(image->width_),
                         static_cast<double>(image->height_)};
  // The drawing is stretched to the requested size, as a bitmap of that size would be.
  cairo_scale(cr, image->width_ / w, image->height_ / h);
  // With the context scaled by requested over intrinsic size and the viewport at the intrinsic
  // size, the drawing fills the image: a 32x16 drawing in 64x64 is scaled 2 across and 4 down.
  viewport.width = w;
  viewport.height = h;
  GError* error = nullptr;
  bool ok = Svg()->render_document(handle, cr, &viewport, &error);
  if (error)
    g_error_free(error);
  cairo_destroy(cr);
  g_object_unref(handle);
  // Lands the rendering in the pixels before the image is handed out; a failed render drops the
  // image.
  cairo_surface_flush(target);
  if (!ok)
    return nullptr;
  return image;
}

void Image::Clear(Color color) {
  cairo_t* cr = cairo_create(static_cast<cairo_surface_t*>(platform_surface()));
  // SOURCE replaces pixels instead of blending, so a transparent colour clears the image; Cairo
  // premultiplies the RGBA itself.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, ColorR(color) / 255.0, ColorG(color) / 255.0, ColorB(color) / 255.0,
                        ColorA(color) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
}

std::string Image::EncodePng() const {
  std::string out;
  // A failed write may leave part of a PNG in out, so it is cleared.
  if (cairo_surface_write_to_png_stream(static_cast<cairo_surface_t*>(platform_surface()),
                                        WriteToString, &out) != CAIRO_STATUS_SUCCESS)
    out.clear();
  return out;
}

}  // namespace gfx
