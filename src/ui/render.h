#pragma once

#include <string_view>
#include <vector>

#include "gfx/canvas.h"
#include "ui/imagedescriptor.h"
#include "ui/uidefs.h"

namespace ui {

class CPaintManagerUI;

// The toolkit's own plain look: the drawing steps controls share.
namespace render {

// Fills `rc` (rounded by `round` when non-zero).
void FillColor(gfx::Canvas& canvas, const Rect& rc, gfx::Color color, Size round = {});
// Fills `rc` with a gradient through `colors`: "hor" runs left to right, anything else top to
// bottom.
void FillGradient(gfx::Canvas& canvas, const Rect& rc, const std::vector<gfx::Color>& colors,
                  std::string_view direction, Size round = {});
// A border of `size` pixels inside `rc`; style 1..4 dashed, dotted, dash-dot, dash-dot-dot.
void DrawBorder(gfx::Canvas& canvas, const Rect& rc, int size, gfx::Color color, Size round = {},
                int style = 0);
// An image descriptor drawn into `rc` (see TDrawInfo), limited to `paint`. False when the image
// could not be loaded.
bool DrawImage(gfx::Canvas& canvas, CPaintManagerUI* manager, const Rect& rc, const Rect& paint,
               const TDrawInfo& info);
// Text in `rc` with the manager's font `font_id` and the format flags of gfx::text_format.
void DrawText(gfx::Canvas& canvas, CPaintManagerUI* manager, const Rect& rc, std::string_view text,
              gfx::Color color, int font_id, unsigned format);
// The size of a text with a font; `width` limits lines when the format breaks words.
gfx::SizeF MeasureText(CPaintManagerUI* manager, std::string_view text, int font_id, int width,
                       unsigned format);

}  // namespace render
}  // namespace ui
