#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "gfx/image.h"

namespace gfx {

// The skin's pictures, kept on disk between runs as the pixels they decode to. Drawing an SVG needs
// librsvg, whose loading and first drawings take a good part of a start's time and memory, and the
// window's large PNG backgrounds take longer to inflate than their pixels take to read, while the
// skin only changes with the program. An entry is found by the source's bytes and by what else
// decides its pixels (the size asked for, the scale), so a changed skin or another scale simply
// misses; a damaged or foreign file is a miss as well, and is decoded and stored anew.
//
// Off until Enable: tests and tools read and write nothing unless they ask for it.
class PictureCache {
 public:
  // Keeps pictures in `folder` from now on (made owner-only on the first store), process-wide.
  static void Enable(std::filesystem::path folder);
  static void Disable();

  // The picture decoded from `source` under `variant`: from the cache, else from `decode`, whose
  // picture is then stored. A null picture from `decode` is returned and not stored.
  static ImagePtr GetOrDecode(std::string_view source, std::string_view variant,
                              const std::function<ImagePtr()>& decode);
};

}  // namespace gfx
