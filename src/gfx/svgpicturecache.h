#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "gfx/image.h"

namespace gfx {

// Pictures drawn from SVG, kept on disk between runs. Drawing an SVG needs librsvg, whose loading
// and first drawings take a good part of a start's time and memory, while the skin's drawings only
// change with the program. An entry is found by the SVG's bytes and by what else decides its
// pixels (the size asked for, the scale), so a changed skin or another scale simply misses; a
// damaged or foreign file is a miss as well, and is drawn and stored anew.
//
// Off until Enable: tests and tools read and write nothing unless they ask for it.
class SvgPictureCache {
 public:
  // Keeps pictures in `folder` from now on (made owner-only on the first store), process-wide.
  static void Enable(std::filesystem::path folder);
  static void Disable();

  // The picture drawn from `svg` under `variant`: from the cache, else from `draw`, whose picture
  // is then stored. A null picture from `draw` is returned and not stored.
  static ImagePtr GetOrDraw(std::string_view svg, std::string_view variant,
                            const std::function<ImagePtr()>& draw);
};

}  // namespace gfx
