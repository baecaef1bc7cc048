#pragma once

#include <optional>
#include <vector>

#include "gfx/color.h"
#include "gfx/geometry.h"

namespace gfx {

enum class TileMode { kClamp, kRepeat, kMirror };

// A linear gradient from `start` to `end` through two or more colours. Without positions the
// colours are spaced evenly.
struct LinearGradient {
  PointF start;
  PointF end;
  std::vector<Color> colors;
  std::vector<float> positions;
  TileMode tile = TileMode::kClamp;
};

enum class BlurStyle {
  kNormal,  // blurred inside and outside the shape
  kOuter,   // only the blur outside the shape; nothing inside
};

struct BlurMask {
  BlurStyle style = BlurStyle::kNormal;
  float sigma = 0;
};

// A Gaussian blur of what an image draw puts down.
struct ImageBlur {
  float sigma_x = 0;
  float sigma_y = 0;
};

enum class FilterQuality { kNone, kLow, kMedium, kHigh };

// The shape of a stroke's open ends and of its corners.
enum class StrokeCap { kButt, kRound, kSquare };
enum class StrokeJoin { kMiter, kRound, kBevel };

// How a draw call puts colour down.
struct Paint {
  enum class Style { kFill, kStroke, kFillAndStroke };

  Color color = 0xff000000;
  Style style = Style::kFill;
  float stroke_width = 0;  // 0 strokes a one-pixel hairline
  bool antialias = true;
  std::vector<float> dash_intervals;  // on, off, on, off ...; empty = solid
  float dash_phase = 0;
  StrokeCap stroke_cap = StrokeCap::kButt;
  StrokeJoin stroke_join = StrokeJoin::kMiter;
  std::optional<LinearGradient> shader;  // replaces `color` when set
  uint8_t alpha = 255;                   // multiplies everything the draw puts down
  std::optional<BlurMask> blur_mask;
  std::optional<ImageBlur> image_blur;  // image draws only
  FilterQuality filter_quality = FilterQuality::kLow;
};

}  // namespace gfx
