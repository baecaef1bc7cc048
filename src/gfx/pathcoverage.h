#pragma once

#include <cstdint>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/geometry.h"
#include "gfx/path.h"

namespace gfx {

// How much of each pixel of `region` (device pixels) the path, filled under `m` with the nonzero
// rule, covers: one byte a pixel (0 to 255), rows from the top. The exact area, as antialiasing
// would give it, worked out from the outline alone, for where the drawing layer has no
// antialiasing of its own.
std::vector<uint8_t> FillCoverage(const Path& path, const Matrix& m, const Rect& region);

}  // namespace gfx
