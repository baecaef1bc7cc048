/*
 * Implements TextLayout and GetFontMetrics on Pango. Each layout wraps a PangoLayout made from the
 * calling thread's context, which is set up once per thread with gray antialiasing, unhinted
 * metrics and unrounded glyph positions. Fonts are described in absolute pixel sizes. Every
 * measurement comes back from Pango in Pango units and is divided by PANGO_SCALE to give pixels.
 */
#include "gfx/text.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>

namespace gfx {

namespace {

// One Pango context per thread: text is laid out on the thread that paints.
PangoContext* ThreadContext() {
  // Because the holder is thread_local, its destructor releases each thread's context when that
  // thread exits.
  thread_local struct Holder {
    PangoContext* context = nullptr;
    ~Holder() {
      if (context)
        g_object_unref(context);
    }
  } holder;
  if (!holder.context) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    holder.context = pango_font_map_create_context(map);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // Turning off metric hinting and glyph-position rounding keeps advances fractional instead of
    // snapping them to whole pixels.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(holder.context, options);
    cairo_font_options_destroy(options);
    pango_cairo_context_set_resolution(holder.context, 96);
    pango_context_set_round_glyph_positions(holder.context, FALSE);
  }
  return holder.context;
}

PangoFontDescription* Describe(const Font& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.family.empty() ? "Sans" : font.family.c_str());
  // An absolute size makes font.size a pixel size: 12 becomes 12 * PANGO_SCALE, and sizes below 1
  // are raised to 1.
  pango_font_description_set_absolute_size(d, std::max(1, font.size) * PANGO_SCALE);
  pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

}  // namespace

struct TextLayout::Impl {
  PangoLayout* layout;
};

FontMetrics GetFontMetrics(const Font& font) {
  PangoFontDescription* d = Describe(font);
  PangoFontMetrics* m = pango_context_get_metrics(ThreadContext(), d, nullptr);
  FontMetrics out;
  out.ascent = pango_font_metrics_get_ascent(m) / float(PANGO_SCALE);
  out.descent = pango_font_metrics_get_descent(m) / float(PANGO_SCALE);
  out.height = pango_font_metrics_get_height(m) / float(PANGO_SCALE);
  // If the font reports no line height, ascent plus descent is used instead.
  if (out.height <= 0)
    out.height = out.ascent + out.descent;
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  return out;
}

TextLayout::TextLayout(std::string_view text, const Font& font, float width, bool wrap,
                       bool ellipsis, unsigned align)
    : text_(text), impl_(new Impl{pango_layout_new(ThreadContext())}) {
  PangoLayout* layout = impl_->layout;
  // Pango wants valid UTF-8; invalid bytes become U+FFFD.
  if (!g_utf8_validate(text_.data(), static_cast<gssize>(text_.size()), nullptr)) {
    gchar* fixed = g_utf8_make_valid(text_.data(), static_cast<gssize>(text_.size()));
    // text_ takes the repaired text, so the byte offsets used by the index methods match what
    // Pango holds.
    text_ = fixed;
    g_free(fixed);
  }
  PangoFontDescription* d = Describe(font);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  if (font.underline || font.strikeout) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.underline)
      pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.strikeout)
      pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout, text_.data(), static_cast<int>(text_.size()));
  if (width > 0) {
    // The width is converted to Pango units: 100.5 px becomes 100.5 * PANGO_SCALE, truncated to an
    // int.
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    if (wrap) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      if (ellipsis)
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    } else if (ellipsis) {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_alignment(layout, (align & text_format::kCenter)  ? PANGO_ALIGN_CENTER
                                       : (align & text_format::kRight) ? PANGO_ALIGN_RIGHT
                                                                       : PANGO_ALIGN_LEFT);
  }
  if (!wrap && ellipsis)
    pango_layout_set_height(layout, 0);  // one line
}

TextLayout::~TextLayout() { g_object_unref(impl_->layout); }

void* TextLayout::platform_layout() const { return impl_->layout; }

float TextLayout::width() const {
  PangoRectangle logical;
  pango_layout_get_extents(impl_->layout, nullptr, &logical);
  // With a width set, only the logical width counts. Without one, the logical x offset is added,
  // measuring from the layout's origin.
  if (pango_layout_get_width(impl_->layout) > 0)
    return logical.width / float(PANGO_SCALE);
  return (logical.x + logical.width) / float(PANGO_SCALE);
}

float TextLayout::height() const {
  PangoRectangle logical;
  pango_layout_get_extents(impl_->layout, nullptr, &logical);
  return logical.height / float(PANGO_SCALE);
}

float TextLayout::baseline() const {
  return pango_layout_get_baseline(impl_->layout) / float(PANGO_SCALE);
}
int TextLayout::line_count() const { return pango_layout_get_line_count(impl_->layout); }
bool TextLayout::is_ellipsized() const { return pango_layout_is_ellipsized(impl_->layout); }

float TextLayout::XForIndex(size_t index) const {
  index = std::min(index, text_.size());
  PangoRectangle strong;
  // The strong cursor is used. The clamp lets text_.size() stand for the caret after the last
  // character.
  pango_layout_get_cursor_pos(impl_->layout, static_cast<int>(index), &strong, nullptr);
  return strong.x / float(PANGO_SCALE);
}

size_t TextLayout::IndexForX(float x) const {
  int index = 0, trailing = 0;
  // y = 0 picks the first line. A nonzero trailing means x fell in the trailing part of a
  // character, so the index moves past that many characters: a click in the right half of "a" at 0
  // gives 1.
  pango_layout_xy_to_index(impl_->layout, static_cast<int>(x * PANGO_SCALE), 0, &index, &trailing);
  size_t i = static_cast<size_t>(std::max(0, index));
  for (int k = 0; k < trailing && i < text_.size(); ++k)
    i = NextIndex(i);
  return std::min(i, text_.size());
}

Rect TextLayout::ink_bounds() const {
  PangoRectangle ink;
  pango_layout_get_pixel_extents(impl_->layout, &ink, nullptr);
  // Pango's pixel ink extents are rounded outwards; they are turned into left, top, right and
  // bottom edges.
  return {ink.x, ink.y, ink.x + ink.width, ink.y + ink.height};
}

}  // namespace gfx
