#pragma once

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

// Blurs an image surface (A8 or ARGB32) in place with an approximate Gaussian of the given
// standard deviations (three box passes per axis).
void BlurSurface(cairo_surface_t* surface, float sigma_x, float sigma_y);

}  // namespace gfx
