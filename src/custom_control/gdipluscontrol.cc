/*
 * Builds the shapes and paints for the accent controls. RoundedPath traces a rectangle with four
 * independent cubic corner arcs. BrushFor turns one colour into a solid paint and two or three
 * colours into a left-to-right gradient. ButtonColors picks one colour for a disabled, pushed or
 * hot button, otherwise the background colours that are set, in the form BrushFor takes.
 */
#include "custom_control/gdipluscontrol.h"

#include <cmath>

namespace accent_paint {

namespace {
// Control-point distance of a cubic quarter circle.
constexpr float kKappa = 0.5522847f;

// A quarter arc from (x0, y0) to (x1, y1) about the corner (cx, cy).
void Arc(gfx::Path* p, float x0, float y0, float x1, float y1, float cx, float cy) {
  // Each control point moves from its end point toward the corner by kKappa of the distance. For
  // example, from (0,10) to (10,0) about (0,0) the points are (0,4.48) and (4.48,0).
  p->CubicTo(x0 + (cx - x0) * kKappa, y0 + (cy - y0) * kKappa, x1 + (cx - x1) * kKappa,
             y1 + (cy - y1) * kKappa, x1, y1);
}
}  // namespace

gfx::Path RoundedPath(const gfx::RectF& rc, const CornerRadii& radii) {
  const float l = rc.left, t = rc.top, r = rc.right, b = rc.bottom;
  const float tl = radii[0], tr = radii[1], br = radii[2], bl = radii[3];
  gfx::Path p;
  // A zero radius leaves its arc out, so the two straight lines meet at a sharp corner.
  p.MoveTo(l, t + tl);
  if (tl > 0)
    Arc(&p, l, t + tl, l + tl, t, l, t);
  p.LineTo(r - tr, t);
  if (tr > 0)
    Arc(&p, r - tr, t, r, t + tr, r, t);
  p.LineTo(r, b - br);
  if (br > 0)
    Arc(&p, r, b - br, r - br, b, r, b);
  p.LineTo(l + bl, b);
  if (bl > 0)
    Arc(&p, l + bl, b, l, b - bl, l, b);
  p.Close();
  return p;
}

gfx::Paint BrushFor(const std::vector<gfx::Color>& colors, const gfx::Rect& rc) {
  gfx::Paint paint;
  paint.antialias = true;
  if (colors.size() == 1) {
    paint.color = colors[0];
    return paint;
  }
  gfx::LinearGradient g;
  g.start = {static_cast<float>(rc.left), 0};
  g.end = {static_cast<float>(rc.right), 0};
  g.colors = colors;
  // Three colours stop at 0, 0.3 and 1 across the control's width. kRepeat tiles the gradient
  // beyond the left and right edges.
  g.positions =
      colors.size() == 2 ? std::vector<float>{0.f, 1.f} : std::vector<float>{0.f, 0.3f, 1.f};
  g.tile = gfx::TileMode::kRepeat;
  paint.shader = std::move(g);
  return paint;
}

std::vector<gfx::Color> ButtonColors(const ui::CButtonUI& button) {
  uint32_t state = button.GetButtonState();
  gfx::Color state_color = 0;
  bool in_state = true;
  if (!button.IsEnabled())
    state_color = button.GetDisabledBkColor();
  else if (state & ui::UISTATE_PUSHED)
    state_color = button.GetPushedBkColor();
  else if (state & ui::UISTATE_HOT)
    state_color = button.GetHotBkColor();
  else
    in_state = false;
  // A state gives a single colour, never a gradient. A zero state colour falls back to the plain
  // background colour.
  if (in_state)
    return {state_color ? state_color : button.GetBkColor()};
  std::vector<gfx::Color> colors{button.GetBkColor()};
  // A zero second or third colour is left out, so the third can directly follow the first.
  if (button.GetBkColor2())
    colors.push_back(button.GetBkColor2());
  if (button.GetBkColor3())
    colors.push_back(button.GetBkColor3());
  return colors;
}

}  // namespace accent_paint
