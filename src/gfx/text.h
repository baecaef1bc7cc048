#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "gfx/color.h"
#include "gfx/geometry.h"

namespace gfx {

// A typeface by family and style at a size in pixels (the em height). Families resolve through
// the system's fonts; a missing family takes its metric twin ("Arial" finds Liberation Sans), and
// glyphs the font lacks come from the system's fallback fonts.
struct Font {
  std::string family = "Arial";
  int size = 12;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  bool operator==(const Font&) const = default;
};

// Text format flags; the values are the window system's DrawText flags.
namespace text_format {
constexpr unsigned kLeft = 0x0;
constexpr unsigned kCenter = 0x1;
constexpr unsigned kRight = 0x2;
constexpr unsigned kTop = 0x0;
constexpr unsigned kVCenter = 0x4;
constexpr unsigned kBottom = 0x8;
constexpr unsigned kWordBreak = 0x10;
constexpr unsigned kSingleLine = 0x20;
constexpr unsigned kCalcRect = 0x400;
constexpr unsigned kNoPrefix = 0x800;
constexpr unsigned kEndEllipsis = 0x8000;
}  // namespace text_format

struct FontMetrics {
  float ascent = 0;
  float descent = 0;
  float height = 0;  // line height
};

FontMetrics GetFontMetrics(const Font& font);

// One piece of text shaped with one font. Indexes are byte offsets into the UTF-8 text.
class TextLayout {
 public:
  // `width` > 0 limits lines to that width: with `wrap` they break at words (or characters when
  // a word is too long), otherwise, with `ellipsis`, a line too long ends in "…".
  TextLayout(std::string_view text, const Font& font, float width = -1, bool wrap = false,
             bool ellipsis = false, unsigned align = text_format::kLeft);
  ~TextLayout();
  TextLayout(const TextLayout&) = delete;
  TextLayout& operator=(const TextLayout&) = delete;

  const std::string& text() const { return text_; }
  float width() const;   // of the widest line
  float height() const;  // of all lines
  float baseline() const;
  int line_count() const;
  bool is_ellipsized() const;

  // The x position of the caret before the byte at `index` (the text's end for its size).
  float XForIndex(size_t index) const;
  // The caret index nearest to `x` on the first line: a character boundary.
  size_t IndexForX(float x) const;
  // The boundary after / before `index` (whole characters, never inside a UTF-8 sequence).
  size_t NextIndex(size_t index) const;
  size_t PrevIndex(size_t index) const;

  // The box of the drawn pixels (ink) in whole pixels, rounded outwards, relative to the
  // layout's top-left corner; empty for text that puts no ink down.
  Rect ink_bounds() const;

 private:
  friend class Canvas;
  struct Impl;  // the platform's shaped text

  // The platform's layout object, for the canvas of the same platform.
  void* platform_layout() const;

  std::string text_;
  std::unique_ptr<Impl> impl_;
};

// The size the text takes with the format flags; `width` limits lines for word breaking.
SizeF MeasureText(std::string_view text, const Font& font, float width = -1,
                  unsigned format = text_format::kSingleLine);

}  // namespace gfx
