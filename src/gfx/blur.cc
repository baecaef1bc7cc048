/*
 * Blurs pixels in place with three box-filter passes per axis, using widths that BoxesForGauss
 * picks to approximate a Gaussian. BlurPixels runs the passes over every row, then over every
 * column. BoxLine does one running-sum pass over a single line and reuses one scratch vector.
 */
#include "gfx/blur.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace gfx {

namespace {

// Box sizes (odd) whose three passes approximate a Gaussian of `sigma`.
void BoxesForGauss(float sigma, int sizes[3]) {
  float ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0)
    --wl;
  int wu = wl + 2;
  // Example σ=2: ideal is √17≈4.12, so wl=3 and wu=5. Then mideal=(48−27−36−9)/(−16)=1.5 and m=2,
  // giving widths {3,3,5}.
  float mideal = (12 * sigma * sigma - 3 * wl * wl - 4 * 3 * wl - 3 * 3) / (-4.f * wl - 4);
  int m = static_cast<int>(std::lround(mideal));
  for (int i = 0; i < 3; ++i)
    sizes[i] = i < m ? wl : wu;
}

// One box pass along a line of `count` samples `step` bytes apart, for `channels` channels.
void BoxLine(uint8_t* line, int count, int step, int channels, int radius,
             std::vector<uint32_t>* scratch) {
  if (radius <= 0 || count <= 0)
    return;
  // The copy lets the running sum read the original values while the line is overwritten.
  scratch->assign(static_cast<size_t>(count) * channels, 0);
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < channels; ++c)
      (*scratch)[i * channels + c] = line[i * step + c];
  int width = 2 * radius + 1;
  for (int c = 0; c < channels; ++c) {
    uint32_t sum = 0;
    // Samples outside the line count as transparent.
    for (int i = -radius; i <= radius; ++i)
      if (i >= 0 && i < count)
        sum += (*scratch)[i * channels + c];
    for (int i = 0; i < count; ++i) {
      // This is a rounded mean over a fixed window of 2·radius+1 samples, so near the ends the
      // missing samples count as zero.
      line[i * step + c] = static_cast<uint8_t>((sum + width / 2) / width);
      int out = i - radius, in = i + radius + 1;
      if (out >= 0)
        sum -= (*scratch)[out * channels + c];
      if (in < count)
        sum += (*scratch)[in * channels + c];
    }
  }
}

}  // namespace

void BlurPixels(uint8_t* data, int w, int h, int stride, int channels, float sigma_x,
                float sigma_y) {
  if (!data || w <= 0 || h <= 0)
    return;
  std::vector<uint32_t> scratch;
  if (sigma_x > 0.1f) {
    int sizes[3];
    BoxesForGauss(sigma_x, sizes);
    for (int pass = 0; pass < 3; ++pass)
      for (int y = 0; y < h; ++y)
        BoxLine(data + static_cast<size_t>(y) * stride, w, channels, channels,
                (sizes[pass] - 1) / 2, &scratch);
  }
  if (sigma_y > 0.1f) {
    int sizes[3];
    BoxesForGauss(sigma_y, sizes);
    for (int pass = 0; pass < 3; ++pass)
      for (int x = 0; x < w; ++x)
        BoxLine(data + x * channels, h, stride, channels, (sizes[pass] - 1) / 2, &scratch);
  }
}

}  // namespace gfx
