#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "gfx/canvas.h"

namespace ui {
class CPaintManagerUI;
}

// What a control hands to the image painter.
struct ImagePaintOptions {
  // When >= 1 the image is confined to the destination (control) rectangle.
  int shadow_size = 0;
  float opacity = 1.f;
  std::optional<gfx::ImageBlur> image_filter;
};

// Draws a toolkit image descriptor into `dest` (the control rectangle) on `canvas` (the one the
// paint pass handed the control), limited to `paint_rect`. Honours "file", "dest", "source",
// "corner", "fade", "size", "align", "padding", "usesvg", "usesvgsrcsize" and "nodpi". Large
// resampled images go through MultiThreadRender (see MultiThreadRender::ShouldSplit). False
// when nothing could be painted (no image), so the caller may fall back to the toolkit's own
// drawing.
bool PaintSkiaImage(gfx::Canvas& canvas, ui::CPaintManagerUI* manager, const gfx::Rect& dest,
                    const gfx::Rect& paint_rect, std::string_view descriptor,
                    const ImagePaintOptions& options);

// The end points of a gradient over `rc` for a direction text: "<n>deg" (0 runs bottom to top,
// 90 left to right, 180 top to bottom, 270 right to left), "hor" (any case) left to right,
// "leftbottom" from the top-right to the bottom-left corner, "rightbottom" from the top-left to
// the bottom-right corner, anything else top to bottom. False for "deg" without a number.
bool GradientPoints(std::string_view direction, const gfx::RectF& rc, gfx::PointF* start,
                    gfx::PointF* end);

// Fills `rc` with a linear gradient through `colors` (two or more, ARGB) at `positions` (evenly
// spaced when empty or not one per colour), mirrored beyond the end points, with paint alpha
// opacity x 255 truncated. False when nothing was painted.
bool PaintSkiaGradient(gfx::Canvas* canvas, const std::vector<gfx::Color>& colors,
                       const gfx::RectF& rc, std::string_view direction, float opacity,
                       const std::vector<float>& positions);

// Large images are split across MultiThreadRender where the drawing layer gains from it
// (gfx::Canvas::DrawsFasterInParallel), unless this turns it off or on (benchmarks compare both
// ways). UI thread only.
void SetImageSplitting(bool on);

// Alpha of a paint with `opacity` over a fade: round(fade x opacity).
uint8_t FadeAlpha(int fade, float opacity);
// The gradient painter's alpha: opacity x 255 truncated.
uint8_t GradientAlpha(float opacity);
