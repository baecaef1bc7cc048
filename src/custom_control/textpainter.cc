/*
 * Lays out and draws text for custom controls. PaintSkiaText takes the manager's font and
 * overrides its family, weight and slant with the canvas cache's typeface when it has one. It
 * strips "&" prefixes and records which characters to underline, breaks the text into lines with
 * BreakLines, and keeps only the lines that start above the bottom edge. It then places, elides,
 * draws and underlines each line. With kCalcRect there is no canvas, so nothing is drawn, but the
 * covered rectangle is still worked out and returned.
 */
#include "custom_control/textpainter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "custom_control/canvascache.h"
#include "ui/paintmanager.h"

using namespace gfx::text_format;

namespace {

// A displayed line and where it starts in the prefix-stripped text, so that underline offsets,
// which index that same text, can be matched to it.
struct Line {
  std::string text;
  size_t offset = 0;  // byte offset of the line in the display text
};

// The text without its "&" prefixes, and the byte offsets of the characters to underline.
std::string StripPrefixes(std::string_view text, std::vector<size_t>* underline) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
        continue;
      }
      // A trailing single "&" underlines nothing and is dropped. Example: "Save && &Quit" gives
      // "Save & Quit" and records offset 7, the "Q".
      if (i + 1 < text.size())
        underline->push_back(out.size());
      continue;
    }
    out += text[i];
  }
  return out;
}

// Splits at CR, LF and CR LF, then wherever the next character would not fit `width`.
std::vector<Line> BreakLines(const std::string& text, const gfx::Font& font, float width,
                             bool single) {
  std::vector<Line> lines;
  std::vector<Line> paragraphs;
  // Single-line mode drops every CR and LF and does no width breaking; the one line starts at
  // offset 0.
  if (single) {
    std::string joined;
    for (char c : text)
      if (c != '\r' && c != '\n')
        joined += c;
    return {{joined, 0}};
  }
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      paragraphs.push_back({text.substr(start, i - start), start});
      // A CR followed by LF counts as one break, so it adds no extra empty paragraph, while a lone
      // CR or LF each ends a paragraph.
      if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
      start = i + 1;
    }
  }
  for (const auto& p : paragraphs) {
    // Blank paragraphs are kept as empty lines, so consecutive breaks still take vertical space.
    if (p.text.empty()) {
      lines.push_back(p);
      continue;
    }
    gfx::TextLayout layout(p.text, font);
    size_t begin = 0;
    while (begin < p.text.size()) {
      // Taking the first character before any width check means each line takes at least one
      // character, even one wider than `width`, so the loop always ends.
      size_t end = layout.NextIndex(begin);  // at least one character a line
      while (end < p.text.size()) {
        size_t next = layout.NextIndex(end);
        // Width is measured from the line's own start, since each line is drawn from its own left
        // edge.
        if (layout.XForIndex(next) - layout.XForIndex(begin) > width)
          break;
        end = next;
      }
      lines.push_back({p.text.substr(begin, end - begin), p.offset + begin});
      begin = end;
    }
  }
  return lines;
}

}  // namespace

gfx::Rect PaintSkiaText(ui::CPaintManagerUI* manager, const SkiaTextRequest& request) {
  const unsigned format = request.format;
  const bool measuring = format & kCalcRect;
  gfx::Canvas* canvas = measuring ? nullptr : request.canvas;
  gfx::Font font = manager ? manager->GetFont(request.font_id) : gfx::Font{};
  if (auto face = CanvasCache::GetInstance()->GetTypeface(manager, request.font_id)) {
    font.family = face->family;
    font.bold = face->bold;
    font.italic = face->italic;
  }
  std::vector<size_t> underline;
  std::string text = (format & kNoPrefix) ? request.text : StripPrefixes(request.text, &underline);
  const gfx::Rect& rc = request.rect;
  float width = static_cast<float>(rc.width());
  // A measuring request with no width gets a wide limit, so only very long lines are broken.
  if (measuring && width < 1)
    width = 10000;
  const bool single = format & kSingleLine;
  std::vector<Line> lines = BreakLines(text, font, width, single);
  gfx::FontMetrics metrics = gfx::GetFontMetrics(font);
  const float line_height = std::ceil(metrics.height);

  // The lines drawn: each one line height below the last, until the next would start at or
  // below the bottom.
  size_t count = 0;
  // The first line is always kept. Example: top 0, bottom 40, line height 16: count 1 ends at 16
  // and count 2 at 32, and count 3 gives 48 >= 40 and stops, so three lines are kept and the third
  // is clipped.
  float bottom = measuring && rc.height() < 1 ? 1e9f : static_cast<float>(rc.bottom);
  while (count < lines.size()) {
    ++count;
    if (rc.top + count * line_height >= bottom)
      break;
  }
  lines.resize(count);
  float top = static_cast<float>(rc.top);
  // Vertical centring and bottom alignment apply only to single-line text; multi-line text always
  // starts at the top.
  if (single && (format & kVCenter))
    top = rc.top + (rc.height() - line_height) / 2;
  else if (single && (format & kBottom))
    top = rc.bottom - line_height;

  gfx::Paint paint;
  paint.antialias = true;
  paint.style = gfx::Paint::Style::kFillAndStroke;
  paint.color = request.color;
  paint.shader = request.shader;
  // Saving before clipping keeps the clip to `rc` from leaking into the caller's later drawing
  // once RestoreToCount runs.
  int saved = 0;
  if (canvas) {
    saved = canvas->Save();
    canvas->ClipRect(gfx::RectF(rc));
  }
  // Left starts at 1e9 and right at -1e9, so the first line's min and max set them; the height is
  // the kept line count times the line height.
  gfx::RectF covered(1e9f, top, -1e9f, top + line_height * lines.size());
  for (size_t n = 0; n < lines.size(); ++n) {
    Line& line = lines[n];
    auto layout = std::make_unique<gfx::TextLayout>(line.text, font);
    // Only the last kept line is elided, keeping the longest prefix that ends on a character
    // boundary and still fits with "..." after it; if not even one character fits, the line
    // becomes just "...".
    if ((format & kTextEllipsisFlags) && n + 1 == lines.size() && layout->width() > width) {
      float dots = gfx::TextLayout("...", font).width();
      size_t cut = 0;
      for (size_t i = layout->NextIndex(0); i <= line.text.size(); i = layout->NextIndex(i)) {
        if (layout->XForIndex(i) + dots > width)
          break;
        cut = i;
        if (i == line.text.size())
          break;
      }
      line.text = line.text.substr(0, cut) + "...";
      layout = std::make_unique<gfx::TextLayout>(line.text, font);
    }
    float w = layout->width();
    float x = static_cast<float>(rc.left);
    if (format & kCenter)
      x = rc.left + (width - w) / 2;
    else if (format & kRight)
      x = rc.right - w;
    float y = top + n * line_height;
    covered.left = std::min(covered.left, x);
    covered.right = std::max(covered.right, x + w);
    if (!canvas)
      continue;
    canvas->DrawTextLayout(*layout, x, y, paint);
    // On a whole pixel, so that the one-pixel line under a prefixed letter stays sharp whatever
    // baseline the font gives.
    float baseline = std::round(y + layout->baseline());
    for (size_t u : underline) {
      // Underline offsets index the whole stripped text, so only those inside this line are drawn,
      // turned into an index within the line.
      if (u < line.offset || u >= line.offset + line.text.size())
        continue;
      size_t i = u - line.offset;
      gfx::Paint stroke = paint;
      stroke.style = gfx::Paint::Style::kStroke;
      stroke.stroke_width = 1;
      float x0 = x + layout->XForIndex(i), x1 = x + layout->XForIndex(layout->NextIndex(i));
      // The line sits 1.5 px under the rounded baseline, so a 1 px stroke centred there covers
      // exactly one pixel row.
      canvas->DrawLine({x0, baseline + 1.5f}, {x1, baseline + 1.5f}, stroke);
    }
  }
  if (canvas)
    canvas->RestoreToCount(saved);
  // If no line was placed, an empty rectangle at the top-left corner is returned; otherwise the
  // covered area is rounded outward to whole pixels.
  if (lines.empty() || covered.left > covered.right)
    return {rc.left, rc.top, rc.left, rc.top};
  return covered.RoundOut();
}
