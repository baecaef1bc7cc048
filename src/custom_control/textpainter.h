#pragma once

#include <optional>
#include <string>

#include "gfx/canvas.h"

namespace ui {
class CPaintManagerUI;
}

// Ellipsis flags the text painter honours (any of them).
constexpr unsigned kTextEllipsisFlags = 0x4000 | 0x8000 | 0x40000;

struct SkiaTextRequest {
  std::string text;
  gfx::Rect rect;
  gfx::Color color = 0xFF000000;
  std::optional<gfx::LinearGradient> shader;
  int font_id = -1;
  unsigned format = 0;            // gfx::text_format flags and the ellipsis flags
  gfx::Canvas* canvas = nullptr;  // where to draw; not needed to measure
};

// Draws text on the request's canvas by the toolkit's text-format flags: "&" prefixes (the
// character after a single "&" underlined, "&&" shown as one, unless the no-prefix flag),
// one line or lines broken at CR/LF and wherever the next character would not fit, "..." at the
// end of a cut single or last line with an ellipsis flag, left, centre or right alignment, and
// vertical centring or bottom alignment of a single line. With gfx::text_format::kCalcRect it
// only measures (a width below 1 then counts as 10000). Returns the rectangle the text covers.
gfx::Rect PaintSkiaText(ui::CPaintManagerUI* manager, const SkiaTextRequest& request);
