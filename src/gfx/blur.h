#pragma once

#include <cstdint>

namespace gfx {

// Blurs pixels in place with an approximate Gaussian of the given standard deviations (three box
// passes per axis). `channels` is 1 for an alpha mask or 4 for premultiplied colour; rows are
// `stride` bytes apart. What lies outside the pixels counts as transparent.
void BlurPixels(uint8_t* pixels, int width, int height, int stride, int channels, float sigma_x,
                float sigma_y);

}  // namespace gfx
