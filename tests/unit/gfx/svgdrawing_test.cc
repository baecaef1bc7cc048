/*
 * Tests the SVG renderer in three parts: AppendSvgPathData, which turns path data into a Path;
 * SvgDrawingSize, which gives a drawing's own size; and RenderSvgDrawing, which draws at that size
 * or at a target width and height. Path cases compare a text form made by Describe, so lines,
 * cubics and closes are checked point by point. Drawing cases render at the own size and sample
 * chosen pixels through ExpectPixels, allowing a small difference per channel. The last tests give
 * broken, huge or deeply nested input and expect either null or an image of the right size, never
 * a crash.
 */
#include "gfx/svgdrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace gfx {
namespace {

// A path as text: "M x,y", "L x,y", "C x1,y1 x2,y2 x,y" and "Z", coordinates to two decimals.
std::string Describe(const Path& path) {
  // Walks the verbs in order with one index into the points: a move or line takes one point, a
  // cubic three and a close none.
  std::string out;
  auto point = [&](PointF p) {
    char buffer[64];
    auto round = [](float v) {
      double r = std::round(v * 100.0) / 100.0;
      // Rounding a small negative value gives -0.0, which equals 0 and is replaced, so %g never
      // prints "-0".
      return r == 0 ? 0.0 : r;  // no "-0"
    };
    // %g drops trailing zeros, so 10.00 prints as "10" and 6.666 rounded prints as "6.67"; very
    // large values come out in exponent form such as "9e+29".
    std::snprintf(buffer, sizeof buffer, "%g,%g", round(p.x), round(p.y));
    return std::string(buffer);
  };
  size_t i = 0;
  for (auto verb : path.verbs()) {
    if (!out.empty())
      out += ' ';
    switch (verb) {
      case Path::Verb::kMove:
        out += "M" + point(path.points()[i++]);
        break;
      case Path::Verb::kLine:
        out += "L" + point(path.points()[i++]);
        break;
      case Path::Verb::kCubic:
        // Two control points, then the end point.
        out += "C" + point(path.points()[i]) + " " + point(path.points()[i + 1]) + " " +
               point(path.points()[i + 2]);
        i += 3;
        break;
      case Path::Verb::kClose:
        out += "Z";
        break;
    }
  }
  return out;
}

// is_valid is what AppendSvgPathData must return; expected is the path afterwards, which a failing
// case still checks.
struct PathCase {
  const char* data;
  bool is_valid;
  const char* expected;
};

// Quarter arcs of radius 10 have their control points 10 * 0.5523 from their ends.
constexpr PathCase kPathCases[] = {
    {"M10 20L30 40", true, "M10,20 L30,40"},
    {"m10 20 l5 5 h5 v-5 z", true, "M10,20 L15,25 L20,25 L20,20 Z"},
    // Numbers after a move are lines; compact numbers split where the grammar does.
    {"M1.5.5-1-2", true, "M1.5,0.5 L-1,-2"},
    {"M0,0 10,10 20,0", true, "M0,0 L10,10 L20,0"},
    {"m1 1 2 2", true, "M1,1 L3,3"},
    {"M0 0H10V10H0Z", true, "M0,0 L10,0 L10,10 L0,10 Z"},
    {"M1e1-2E-1 +3 .5e+1", true, "M10,-0.2 L3,5"},
    {"M0 0L5 5 10 0", true, "M0,0 L5,5 L10,0"},
    // Quadratics become cubics with control points two thirds of the way to theirs; T and S
    // mirror the last control point, or take the current point after another command.
    {"M0 0Q10 10 20 0", true, "M0,0 C6.67,6.67 13.33,6.67 20,0"},
    {"M0 0Q10 10 20 0T40 0", true, "M0,0 C6.67,6.67 13.33,6.67 20,0 C26.67,-6.67 33.33,-6.67 40,0"},
    {"M0 0t10 0", true, "M0,0 C0,0 3.33,0 10,0"},
    {"M0 0C0 10 5 10 10 0S20 -10 20 0", true, "M0,0 C0,10 5,10 10,0 C15,-10 20,-10 20,0"},
    {"M0 0s10 10 20 0", true, "M0,0 C0,0 10,10 20,0"},
    {"M0 0L5 0S10 10 20 0", true, "M0,0 L5,0 C5,0 10,10 20,0"},
    // Arcs: a half circle over the top (sweep on), radii too small to reach are enlarged,
    // flags need no separators, a rotated ellipse, zero radii are a line, no move no arc.
    {"M0 0A10 10 0 0 1 20 0", true, "M0,0 C0,-5.52 4.48,-10 10,-10 C15.52,-10 20,-5.52 20,0"},
    {"M0 0A1 1 0 0 1 20 0", true, "M0,0 C0,-5.52 4.48,-10 10,-10 C15.52,-10 20,-5.52 20,0"},
    {"M0 0A10 10 0 0 0 20 0", true, "M0,0 C0,5.52 4.48,10 10,10 C15.52,10 20,5.52 20,0"},
    {"M0 0a10 10 0 1110 10", true,
     "M0,0 C0,-5.52 4.48,-10 10,-10 C15.52,-10 20,-5.52 20,0 C20,5.52 15.52,10 10,10"},
    {"M0 0A10 5 90 0 1 0 20", true, "M0,0 C2.76,0 5,4.48 5,10 C5,15.52 2.76,20 0,20"},
    {"M0 0A0 5 0 0 1 10 10", true, "M0,0 L10,10"},
    {"M5 5A10 10 0 0 1 5 5", true, "M5,5"},
    // Drawing on after a close starts again where the closed subpath began.
    {"M10 10L20 10ZL10 20", true, "M10,10 L20,10 Z M10,10 L10,20"},
    {"M10 10h5zm5 5h1", true, "M10,10 L15,10 Z M15,15 L16,15"},
    {"", true, ""},
    {" \n\t", true, ""},
    // Errors: what came before is kept.
    {"L10 10", false, ""},
    {"M10 10 L20", false, "M10,10"},
    {"M10 10 X 5", false, "M10,10"},
    {"M10 10 L20 20 30", false, "M10,10 L20,20"},
    {"M0 0 Z 5 5", false, "M0,0 Z"},
    {"M0 0 A10 10 0 2 1 5 5", false, "M0,0"},
    {"M0 0 L1 2e", false, "M0,0 L1,2"},
    {"M1e999 0", false, ""},
    {"M0,,0", false, ""},
    {"M.", false, ""},
    {"M 1 2 -", false, "M1,2"},
    {"M0 0 l9e29 0 l9e29 0", false, "M0,0 L9e+29,0"},
    {"M1 1e30", false, ""},  // beyond the limit once a float
};

// Each case parses into an empty Path; for example "M0 0Q10 10 20 0" gives controls 0 + 2/3 * 10 =
// 6.67 and 20 + 2/3 * (10 - 20) = 13.33, and "M1.5.5-1-2" splits at the second dot and each minus
// into 1.5, .5, -1 and -2.
TEST(SvgDrawingTest, PathDataGrammar) {
  for (const auto& c : kPathCases) {
    Path path;
    // Both the return value and the path are checked, so a parser that stops early and one that
    // keeps going wrongly both fail.
    EXPECT_EQ(AppendSvgPathData(c.data, &path), c.is_valid) << c.data;
    EXPECT_EQ(Describe(path), c.expected) << c.data;
  }
}

// Adds nothing to the root beyond the namespace, so the size cases control every root attribute.
std::string Svg(std::string_view root_attributes, std::string_view body) {
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") + std::string(root_attributes) +
         ">" + std::string(body) + "</svg>";
}

// A 20 x 20 drawing.
std::string Svg20(std::string_view body) {
  return Svg(R"(width="20" height="20" viewBox="0 0 20 20")", body);
}

struct SizeCase {
  const char* root;
  bool has_size;
  int width, height;
};

// Absolute units are at 90 per inch: 12pt is 12 / 72 * 90 = 15, 5mm is 5 / 25.4 * 90, about 17.7,
// rounded to 18, and 20.6 by 10.4 rounds to 21 by 10. A zero, a percentage or a missing height
// falls back to the viewBox.
TEST(SvgDrawingTest, OwnSizeFromWidthHeightElseViewBox) {
  // What librsvg says of the same roots (absolute units at its 90 per inch).
  constexpr SizeCase kCases[] = {
      {R"(width="20" height="10")", true, 20, 10},
      {R"(width="20px" height="1in")", true, 20, 90},
      {R"(width="12pt" height="5mm")", true, 15, 18},
      {R"(width="20.6" height="10.4")", true, 21, 10},
      {R"(width="100%" height="100%" viewBox="0 0 30 15")", true, 30, 15},
      {R"(viewBox="0,0,30,15")", true, 30, 15},
      {R"(width="20" viewBox="0 0 30 15")", true, 30, 15},
      {R"(width="0" height="10" viewBox="0 0 7 8")", true, 7, 8},
      {"", false, 0, 0},
      {R"(width="-5" height="10")", false, 0, 0},
      {R"(viewBox="0 0 -30 15")", false, 0, 0},
  };
  for (const auto& c : kCases) {
    // Starting at -1 shows whether the size was written; it is read only when a size is expected.
    int w = -1, h = -1;
    std::string svg = Svg(c.root, "");
    ASSERT_EQ(SvgDrawingSize(svg, &w, &h), c.has_size) << c.root;
    if (c.has_size) {
      EXPECT_EQ(w, c.width) << c.root;
      EXPECT_EQ(h, c.height) << c.root;
    }
    // Even a root with no size must render, at the 16 x 16 that the next check expects.
    auto image = RenderSvgDrawing(svg, 0, 0);
    ASSERT_TRUE(image) << c.root;
    // A drawing with no size of its own is drawn at 16 x 16, as librsvg's is.
    EXPECT_EQ(image->width(), c.has_size ? c.width : 16) << c.root;
    EXPECT_EQ(image->height(), c.has_size ? c.height : 16) << c.root;
  }
}

TEST(SvgDrawingTest, TargetSizeKeepsAspectOrStretches) {
  // The left half red, the right half nothing.
  std::string svg = Svg(R"(width="20" height="10" viewBox="0 0 20 10")",
                        R"(<rect width="10" height="10" fill="red"/>)");
  // Only the width given: 40 on a 20 x 10 drawing makes the height 20; only a height of 5 makes
  // the width 10.
  auto wide = RenderSvgDrawing(svg, 40, 0);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->height(), 20);
  auto tall = RenderSvgDrawing(svg, 0, 5);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->width(), 10);
  // Both given: stretched as a bitmap would be, as Image::DecodeSvg does.
  auto stretched = RenderSvgDrawing(svg, 40, 40);
  ASSERT_TRUE(stretched);
  // Stretched to 40 x 40, the red half spans x 0..20 over the full height, so (19, 39) is red and
  // (20, 0) is empty.
  EXPECT_EQ(stretched->PixelAt(19, 39), 0xffff0000u);
  EXPECT_EQ(stretched->PixelAt(20, 0), 0u);
}

struct Probe {
  int x, y;
  Color expected;
};

struct DrawingCase {
  const char* what;
  std::string svg;
  std::vector<Probe> probes;
};

// Colours within one step for rounding of alpha and blending.
void ExpectPixels(const DrawingCase& c) {
  // Renders at the drawing's own size, then compares each probe's four bytes one at a time, shifts
  // 0, 8, 16 and 24, each allowed to differ by up to 2.
  auto image = RenderSvgDrawing(c.svg, 0, 0);
  ASSERT_TRUE(image) << c.what;
  for (const auto& p : c.probes) {
    Color got = image->PixelAt(p.x, p.y);
    bool near = true;
    for (int shift = 0; shift < 32; shift += 8) {
      int a = (got >> shift) & 0xff, b = (p.expected >> shift) & 0xff;
      near = near && std::abs(a - b) <= 2;
    }
    EXPECT_TRUE(near) << c.what << " at " << p.x << "," << p.y << ": got " << std::hex << got
                      << ", expected " << p.expected;
  }
}

// Each fill is set on a full-size rectangle inside a blue group, so a value that is not read shows
// the group's blue; "#f008" carries alpha 8, which widens to 0x88.
TEST(SvgDrawingTest, PaintValues) {
  struct {
    const char* fill;
    Color expected;
  } kCases[] = {
      {"#f00", 0xffff0000},
      {"#FF0000", 0xffff0000},
      {"#f008", 0x88ff0000},
      {"#ff000080", 0x80ff0000},
      {"rgb(255, 0, 0)", 0xffff0000},
      {"RGB(100%,0%,0%)", 0xffff0000},
      {"rgba(0,0,255,0.5)", 0x800000ff},
      {"rgb(0 0 255 / 50%)", 0x800000ff},
      {"Red", 0xffff0000},
      {"teal", 0xff008080},
      {"currentColor", 0xff000000},
      {"none", 0},
      {"url(#nothing)", 0},
      {"url(#nothing) lime", 0xff00ff00},
      // Unreadable values are as if not given: the inherited colour (here the group's).
      {"#ff", 0xff0000ff},
      {"rgb(1,2)", 0xff0000ff},
      {"bogus", 0xff0000ff},
      {"inherit", 0xff0000ff},
  };
  for (const auto& c : kCases) {
    // The rectangle covers the whole 20 x 20, so the probe at (10, 10) sees only its fill.
    std::string body = std::string(R"(<g fill="blue"><rect width="20" height="20" fill=")") +
                       c.fill + R"("/></g>)";
    ExpectPixels({c.fill, Svg20(body), {{10, 10, c.expected}}});
  }
}

// For "rotate(90 10 10)" the square at 10..14 turns about (10, 10) onto x 6..10 and y 10..14, so
// (8, 12) is inside; for "skewX(45)" the square at y 10..14 shifts right by y, so (14, 12) maps
// back to x 2, inside.
TEST(SvgDrawingTest, Transforms) {
  // A 4 x 4 black square at the origin (or where the case puts it), then transformed.
  struct {
    const char* transform;
    const char* square_at;
    Probe inside, outside;
  } kCases[] = {
      {"translate(10 10)", "0 0", {12, 12, 0xff000000}, {2, 2, 0}},
      {"translate(10)", "0 0", {12, 2, 0xff000000}, {2, 2, 0}},
      {"scale(2)", "0 0", {6, 6, 0xff000000}, {9, 9, 0}},
      {"scale(2 0.5)", "0 0", {6, 1, 0xff000000}, {6, 3, 0}},
      {"rotate(90 10 10)", "10 10", {8, 12, 0xff000000}, {12, 12, 0}},
      {"matrix(1 0 0 1 10 0)", "0 0", {12, 2, 0xff000000}, {2, 2, 0}},
      {"skewX(45)", "0 10", {14, 12, 0xff000000}, {2, 12, 0}},
      {"skewY(45)", "10 0", {12, 14, 0xff000000}, {12, 2, 0}},
      // The last one applies first.
      {"translate(10,10) scale(2)", "0 0", {16, 16, 0xff000000}, {4, 4, 0}},
      // A figure squeezed flat is not drawn; an unreadable transform counts as none.
      {"scale(0)", "0 0", {0, 0, 0}, {2, 2, 0}},
      {"bogus(1)", "0 0", {2, 2, 0xff000000}, {6, 6, 0}},
  };
  for (const auto& c : kCases) {
    // square_at holds "x y", split at its space into the rectangle's x and y attributes.
    std::string x_y = c.square_at;
    std::string body = "<g transform=\"" + std::string(c.transform) + "\"><rect x=\"" +
                       x_y.substr(0, x_y.find(' ')) + "\" y=\"" + x_y.substr(x_y.find(' ') + 1) +
                       R"(" width="4" height="4"/></g>)";
    ExpectPixels({c.transform, Svg20(body), {c.inside, c.outside}});
  }
}

// A 10 x 20 viewBox in a 20 x 20 drawing: meet scales by 1, the smaller of 2 and 1, so the red is
// 10 wide and sits at x 5..15 by default, 0..10 at xMin and 10..20 at xMax, while none and slice
// both scale it to cover the whole width.
TEST(SvgDrawingTest, ViewBoxPlacement) {
  // A viewBox half as wide as the 20 x 20 drawing, filled red.
  auto svg = [](const char* aspect) {
    return Svg(std::string(R"(width="20" height="20" viewBox="0 0 10 20" preserveAspectRatio=")") +
                   aspect + "\"",
               R"(<rect width="10" height="20" fill="red"/>)");
  };
  constexpr Color kRed = 0xffff0000;
  ExpectPixels({"default",
                Svg(R"(width="20" height="20" viewBox="0 0 10 20")",
                    R"(<rect width="10" height="20" fill="red"/>)"),
                {{2, 10, 0}, {10, 10, kRed}, {17, 10, 0}}});
  ExpectPixels({"xMinYMin", svg("xMinYMin"), {{2, 10, kRed}, {17, 10, 0}}});
  ExpectPixels({"xMaxYMid meet", svg("xMaxYMid meet"), {{2, 10, 0}, {17, 10, kRed}}});
  ExpectPixels({"none", svg("none"), {{2, 10, kRed}, {17, 10, kRed}}});
  ExpectPixels({"slice", svg("xMidYMid slice"), {{0, 0, kRed}, {19, 19, kRed}}});
}

// Nested opacities of 0.5 give 0.125, and 255 * 0.125 rounds to 0x20; the group case expects plain
// half blue where the two rectangles overlap at x 10, not a mix of red and blue.
TEST(SvgDrawingTest, StylesAndOpacity) {
  const std::vector<DrawingCase> kCases = {
      {"style wins over the attribute, and the group passes its own on",
       Svg20(R"(<g fill="blue" fill-opacity="0.5"><rect width="10" height="20" fill="lime" )"
             R"(style="fill: red ;stroke:none"/><rect x="10" width="10" height="20"/></g>)"),
       {{5, 10, 0x80ff0000}, {15, 10, 0x800000ff}}},
      {"a group's opacity blends its content as one picture",
       Svg20(R"(<g opacity="0.5"><rect width="15" height="20" fill="red"/>)"
             R"(<rect x="5" width="15" height="20" fill="blue"/></g>)"),
       {{2, 10, 0x80ff0000}, {10, 10, 0x800000ff}}},
      {"so does a shape's over its fill and stroke",
       Svg20(R"(<rect x="5" y="5" width="10" height="10" fill="red" stroke="blue" )"
             R"(stroke-width="4" opacity="0.5"/>)"),
       {{10, 10, 0x80ff0000}, {5, 10, 0x800000ff}}},
      {"nested opacities multiply",
       Svg20(R"(<g opacity="0.5"><g style="opacity:50%"><g opacity=".5">)"
             R"(<rect width="20" height="20"/></g></g></g>)"),
       {{10, 10, 0x20000000}}},
      {"stroke opacity, width and round caps",
       Svg20(R"(<path d="M5 10H15" stroke="blue" stroke-opacity="0.5" stroke-width="4" )"
             R"(stroke-linecap="round"/><path d="M5 16H15" stroke="blue" stroke-width="0"/>)"),
       {{10, 10, 0x800000ff}, {4, 10, 0x800000ff}, {10, 16, 0}}},
      {"butt caps end at the ends",
       Svg20(R"(<path d="M5 10H15" stroke="blue" stroke-width="4"/>)"),
       {{4, 10, 0}, {10, 10, 0xff0000ff}}},
      {"hidden things are not drawn, but a visible child of a hidden group is",
       Svg20(R"(<rect width="10" height="10" display="none"/><g visibility="hidden">)"
             R"(<rect x="10" width="10" height="10"/><rect y="10" width="10" height="10" )"
             R"(visibility="visible"/></g>)"),
       {{5, 5, 0}, {15, 5, 0}, {5, 15, 0xff000000}}},
      {"unknown elements and what they hold are skipped",
       Svg20(R"(<text>hi</text><foo><rect width="20" height="20"/></foo>)"
             R"(<svg:rect xmlns:svg="http://www.w3.org/2000/svg" width="5" height="5"/>)"),
       {{2, 2, 0xff000000}, {10, 10, 0}}},
  };
  for (const auto& c : kCases)
    ExpectPixels(c);
}

// With the default units the gradient spans the box, so pixel 0, sampled at its centre 0.5 of 20,
// is 0.025 along: red 255 * 0.975, about 249, is 0xf9, and blue is 6.
TEST(SvgDrawingTest, LinearGradients) {
  const char* kDefs =
      R"(<defs><linearGradient id="across"><stop offset="0" stop-color="red"/>)"
      R"(<stop offset="1" stop-color="blue"/></linearGradient>)"
      R"(<linearGradient id="down" href="#across" x2="0" y2="1"/>)"
      R"(<linearGradient id="user" gradientUnits="userSpaceOnUse" x1="5" x2="10" )"
      R"(xlink:href="#across" spreadMethod="reflect"/>)"
      R"(<linearGradient id="one"><stop stop-color="lime"/></linearGradient>)"
      R"(<linearGradient id="a" href="#b"/><linearGradient id="b" href="#a"/></defs>)";
  // Every case shares the same defs and fills a full-size rectangle with the named gradient.
  auto svg = [&](const char* fill) {
    return Svg20(std::string(kDefs) + "<rect width=\"20\" height=\"20\" fill=\"url(#" + fill +
                 ")\"/>");
  };
  ExpectPixels({"along the box", svg("across"), {{0, 10, 0xfff90006}, {19, 10, 0xff0600f9}}});
  ExpectPixels({"turned by its own coordinates, stops from the gradient it names",
                svg("down"),
                {{10, 0, 0xfff90006}, {10, 19, 0xff0600f9}}});
  // From x 5 to 10, mirrored at both ends: pixel 5 is a tenth of the way, 10 is a tenth back
  // from its end, 14 a tenth again, and 2 half-way mirrored before its start.
  ExpectPixels(
      {"in user space, mirrored past its ends",
       svg("user"),
       {{5, 10, 0xffe6001a}, {10, 10, 0xff1a00e6}, {14, 10, 0xffe6001a}, {2, 10, 0xff800080}}});
  ExpectPixels({"one stop is one colour", svg("one"), {{10, 10, 0xff00ff00}}});
  // Two gradients that name each other must still let the render finish, and with no stops the
  // fill paints nothing.
  ExpectPixels({"gradients naming each other have no stops", svg("a"), {{10, 10, 0}}});
}

TEST(SvgDrawingTest, UnreadableInputGivesNull) {
  const std::string kCases[] = {
      "",
      "not xml at all",
      "<svg",
      R"(<svg xmlns="http://www.w3.org/2000/svg"><g></svg>)",
      R"(<html xmlns="http://www.w3.org/1999/xhtml"/>)",
      std::string("\x89PNG\r\n\x1a\n\0\0\0", 11),
      // Larger than an image may be.
      Svg(R"(width="100000" height="10")", ""),
      Svg(R"(width="1e308" height="1e308")", ""),
      Svg(R"(viewBox="0 0 1e300 1")", ""),
  };
  for (const auto& svg : kCases)
    EXPECT_FALSE(RenderSvgDrawing(svg, 0, 0)) << svg;
  std::string small = Svg20("");
  // A 20 x 20 drawing asked for at 1 << 30 pixels wide or tall must be refused, not allocated.
  EXPECT_FALSE(RenderSvgDrawing(small, 1 << 30, 1));
  EXPECT_FALSE(RenderSvgDrawing(small, 0, 1 << 30));
  int w, h;
  // w and h are left unset; only the return value is checked.
  EXPECT_FALSE(SvgDrawingSize("<svg", &w, &h));
}

// Wraps inside in depth plain groups under a root 8 x 8.
std::string Nested(int depth, std::string_view inside) {
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)";
  for (int i = 0; i < depth; ++i)
    svg += "<g>";
  svg += inside;
  for (int i = 0; i < depth; ++i)
    svg += "</g>";
  return svg + "</svg>";
}

TEST(SvgDrawingTest, DeepNestingFailsAtItsLimit) {
  // 63 groups render and draw the rectangle, 64 empty ones already fail, and 200000 must fail the
  // same way without a crash.
  auto inside = RenderSvgDrawing(Nested(63, R"(<rect width="8" height="8"/>)"), 0, 0);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->PixelAt(4, 4), 0xff000000u);
  EXPECT_FALSE(RenderSvgDrawing(Nested(64, ""), 0, 0));
  EXPECT_FALSE(RenderSvgDrawing(Nested(200000, ""), 0, 0));
  // What is not drawn may nest deeper.
  std::string deep_defs = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)";
  // Defs are not drawn, so a thousand of them nested must still give an image.
  for (int i = 0; i < 1000; ++i)
    deep_defs += "<defs>";
  for (int i = 0; i < 1000; ++i)
    deep_defs += "</defs>";
  EXPECT_TRUE(RenderSvgDrawing(deep_defs + "</svg>", 0, 0));
}

TEST(SvgDrawingTest, HostileValuesStillGiveAnImage) {
  const char* kBodies[] = {
      R"(<rect x="1e999" width="abc" height="-1"/><circle r="-5"/><ellipse rx="3"/>)",
      R"(<path d="M0 0 L 1e29 1e29 L-1e29 5z" stroke="red" stroke-width="1e29"/>)",
      R"(<circle cx="10" cy="10" r="1e29" stroke="red" stroke-width="1e20"/>)",
      R"~(<g transform="scale(1e300) scale(1e300)"><rect width="4" height="4"/></g>)~",
      R"~(<g transform="matrix(1 2 2 4 0 0)"><rect width="4" height="4"/></g>)~",
      R"(<path d="M0 0 A1e29 1e-29 45 1 1 10 10 A1e-300 1e-300 1e300 1 1 5 5" stroke="red"/>)",
      R"(<rect width="10" height="10" rx="1e29" ry="1e-29" stroke="red"/>)",
      R"(<polygon points="1 2 3"/><polyline points=""/><line x1="nan" stroke="red"/>)",
      R"~(<linearGradient id="g" x1="1e300" x2="-1e300" gradientTransform="scale(1e-300)">)~"
      R"(<stop offset="2"/><stop offset="-1"/></linearGradient><rect width="9" height="9" )"
      R"~(fill="url(#g)"/>)~",
      R"(<rect width="9" height="9" style=";;fill:;:red;stroke-width:1e999;opacity:nan"/>)",
  };
  // Every body has bad numbers, extreme sizes or broken syntax, yet each must give an image at the
  // root's own width of 20.
  for (const char* body : kBodies) {
    auto image = RenderSvgDrawing(Svg20(body), 0, 0);
    ASSERT_TRUE(image) << body;
    EXPECT_EQ(image->width(), 20) << body;
  }
}

}  // namespace
}  // namespace gfx
