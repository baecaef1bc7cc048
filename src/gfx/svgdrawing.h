#pragma once

#include <memory>
#include <string_view>

#include "gfx/image.h"
#include "gfx/path.h"

namespace gfx {

// A small SVG renderer over our own canvas, for the skin's icons where no SVG library is at hand.
//
// It draws what such icons are made of: the root's width, height, viewBox and
// preserveAspectRatio; g, rect, circle, ellipse, line, polyline, polygon and path; fill and stroke
// with solid colours or linear gradients (linearGradient with its stops, units, transform, spread
// method and href), stroke-width, stroke-linecap, stroke-linejoin, opacity, fill-opacity and
// stroke-opacity, as attributes or in the style attribute; transform on every element; display
// and visibility. Lengths in absolute units count 90 pixels an inch, as librsvg's do. Everything
// else (text, images, clips, masks, filters, radial gradients, use, dashes, stroke-miterlimit,
// CSS style sheets) is left out: fill-rule is read as nonzero (Path has no even-odd rule) and
// miter joins take the canvas's own limit. Unknown elements are skipped with what they hold.
//
// Outside input: whatever the bytes, the calls return and never crash. Nesting deeper than 64
// groups fails the drawing; the image is no larger than Image::Create allows.

// Rasterises an SVG drawing at width x height (0 for either takes the drawing's own size, keeping
// its aspect when the other is given). As with Image::DecodeSvg, the drawing fills its own size
// by its viewBox and preserveAspectRatio, and that is stretched to the image. Null when the bytes
// are no SVG this renderer can read.
std::shared_ptr<Image> RenderSvgDrawing(std::string_view bytes, int width, int height);

// The drawing's own size in pixels (width/height attributes, else the viewBox); false when the
// bytes are no readable SVG.
bool SvgDrawingSize(std::string_view bytes, int* width, int* height);

// Appends SVG path data (the "d" attribute) to `path`: quadratic curves and elliptical arcs
// become cubics, and a subpath that goes on after a close starts with a move to its start.
// False at the first error, with the segments before it kept (SVG draws a path up to its
// error); an empty string is a valid empty path.
bool AppendSvgPathData(std::string_view data, Path* path);

}  // namespace gfx
