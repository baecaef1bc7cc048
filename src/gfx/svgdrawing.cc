#include "gfx/svgdrawing.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gfx/canvas.h"

namespace gfx {

namespace {

constexpr int kMaxDepth = 64;         // nested groups
constexpr int kMaxGradientLinks = 8;  // gradients taking attributes from gradients
// A group with opacity is drawn on an image of its own and then blended; within these limits
// only (several live layers of a large image would take much memory), beyond them its opacity
// is folded into what it draws.
constexpr int kMaxLayers = 2;
constexpr int64_t kMaxLayerPixels = 2048 * 2048;
constexpr double kPi = 3.14159265358979323846;
// Control-point distance of a cubic that approximates a quarter of an ellipse.
constexpr double kKappa = 0.55228474983079340;
// What a float holds; larger coordinates make a drawing unreadable.
constexpr double kMaxCoordinate = 1e30;

// Whether `v` is a coordinate, also once stored as a float (which may round it up).
bool IsCoordinate(double v) {
  return std::fabs(v) <= kMaxCoordinate &&
         std::fabs(static_cast<double>(static_cast<float>(v))) <= kMaxCoordinate;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back()))
    s.remove_suffix(1);
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i]))
      return false;
  return true;
}

// Reads SVG's lists of numbers: path data, points, viewBox, transforms, colour functions.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void Advance() { ++pos_; }
  std::string_view Rest() const { return text_.substr(std::min(pos_, text_.size())); }
  void SkipSpaces() {
    while (!AtEnd() && IsSpace(text_[pos_]))
      ++pos_;
  }
  // Blanks with at most one comma among them.
  void SkipSeparator() {
    SkipSpaces();
    if (Peek() == ',') {
      ++pos_;
      SkipSpaces();
    }
  }
  bool Consume(char c) {
    SkipSpaces();
    if (Peek() != c)
      return false;
    ++pos_;
    return true;
  }
  bool StartsNumber() const {
    char c = Peek();
    return IsDigit(c) || c == '.' || c == '-' || c == '+';
  }
  // A number in SVG's grammar, after blanks. It ends where the grammar does, so "1.5.5" is two
  // numbers and "-1-2" too. Numbers out of a double's range are errors.
  bool Number(double* value) {
    SkipSpaces();
    size_t i = pos_, n = text_.size();
    if (i < n && (text_[i] == '+' || text_[i] == '-'))
      ++i;
    size_t digits = 0;
    for (; i < n && IsDigit(text_[i]); ++i)
      ++digits;
    if (i < n && text_[i] == '.') {
      ++i;
      for (; i < n && IsDigit(text_[i]); ++i)
        ++digits;
    }
    if (digits == 0)
      return false;
    if (i < n && (text_[i] == 'e' || text_[i] == 'E')) {
      size_t j = i + 1;
      if (j < n && (text_[j] == '+' || text_[j] == '-'))
        ++j;
      if (j < n && IsDigit(text_[j])) {
        while (j < n && IsDigit(text_[j]))
          ++j;
        i = j;
      }
    }
    // from_chars (locale-free) takes no plus sign.
    const char* first = text_.data() + pos_ + (text_[pos_] == '+' ? 1 : 0);
    const char* last = text_.data() + i;
    double v = 0;
    auto [end, error] = std::from_chars(first, last, v);
    if (error != std::errc() || end != last || !std::isfinite(v))
      return false;
    pos_ = i;
    *value = v;
    return true;
  }
  // An arc flag: one 0 or 1, which needs no separator before the next number.
  bool Flag(bool* value) {
    SkipSpaces();
    if (Peek() != '0' && Peek() != '1')
      return false;
    *value = Peek() == '1';
    ++pos_;
    return true;
  }
  // A run of letters (a transform's name).
  std::string_view Name() {
    SkipSpaces();
    size_t start = pos_;
    while (!AtEnd() && ((text_[pos_] >= 'a' && text_[pos_] <= 'z') ||
                        (text_[pos_] >= 'A' && text_[pos_] <= 'Z')))
      ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Adds to a path and notes whether every point could be held.
class PathWriter {
 public:
  explicit PathWriter(Path* path) : path_(path) {}
  bool ok() const { return ok_; }

  void MoveTo(double x, double y) {
    if (Fits({x, y}))
      path_->MoveTo(static_cast<float>(x), static_cast<float>(y));
  }
  void LineTo(double x, double y) {
    if (Fits({x, y}))
      path_->LineTo(static_cast<float>(x), static_cast<float>(y));
  }
  void CubicTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    if (Fits({x1, y1, x2, y2, x3, y3}))
      path_->CubicTo(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                     static_cast<float>(y2), static_cast<float>(x3), static_cast<float>(y3));
  }
  void Close() {
    if (ok_)
      path_->Close();
  }
  // The arc of an ellipse from (x0, y0) to (x, y) by SVG's endpoint rules (radii too small to
  // reach are enlarged, zero radii give a line), as cubics of at most a quarter turn each.
  void ArcTo(double x0, double y0, double rx, double ry, double angle_degrees, bool large_arc,
             bool sweep, double x, double y);
  // An ellipse starting at its rightmost point, clockwise on screen.
  void Ellipse(double cx, double cy, double rx, double ry) {
    double kx = rx * kKappa, ky = ry * kKappa;
    MoveTo(cx + rx, cy);
    CubicTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    CubicTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    CubicTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    CubicTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    Close();
  }

 private:
  bool Fits(std::initializer_list<double> values) {
    for (double v : values)
      if (!IsCoordinate(v))
        ok_ = false;
    return ok_;
  }

  Path* path_;
  bool ok_ = true;
};

void PathWriter::ArcTo(double x0, double y0, double rx, double ry, double angle_degrees,
                       bool large_arc, bool sweep, double x, double y) {
  if (x0 == x && y0 == y)
    return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) {
    LineTo(x, y);
    return;
  }
  double phi = std::fmod(angle_degrees, 360.0) * kPi / 180;
  double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
  // The end points in the ellipse's own axes, relative to their midpoint.
  double hx = (x0 - x) / 2, hy = (y0 - y) / 2;
  double x1 = cos_phi * hx + sin_phi * hy;
  double y1 = -sin_phi * hx + cos_phi * hy;
  double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  double rx2 = rx * rx, ry2 = ry * ry;
  double denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
  double factor =
      denominator > 0
          ? std::sqrt(std::max(0.0, (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / denominator))
          : 0;
  if (large_arc == sweep)
    factor = -factor;
  double cx1 = factor * rx * y1 / ry, cy1 = -factor * ry * x1 / rx;
  double cx = cos_phi * cx1 - sin_phi * cy1 + (x0 + x) / 2;
  double cy = sin_phi * cx1 + cos_phi * cy1 + (y0 + y) / 2;
  double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
  double end = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx);
  double sweep_angle = end - start;
  if (sweep && sweep_angle < 0)
    sweep_angle += 2 * kPi;
  else if (!sweep && sweep_angle > 0)
    sweep_angle -= 2 * kPi;
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(sweep_angle)) {
    LineTo(x, y);
    return;
  }
  int segments =
      std::clamp(static_cast<int>(std::ceil(std::fabs(sweep_angle) / (kPi / 2) - 1e-9)), 1, 4);
  double step = sweep_angle / segments;
  double k = 4.0 / 3.0 * std::tan(step / 4);
  auto map = [&](double ux, double uy, double* px, double* py) {
    *px = cx + rx * cos_phi * ux - ry * sin_phi * uy;
    *py = cy + rx * sin_phi * ux + ry * cos_phi * uy;
  };
  for (int i = 0; i < segments; ++i) {
    double a1 = start + i * step, a2 = a1 + step;
    double c1x, c1y, c2x, c2y, ex, ey;
    map(std::cos(a1) - k * std::sin(a1), std::sin(a1) + k * std::cos(a1), &c1x, &c1y);
    map(std::cos(a2) + k * std::sin(a2), std::sin(a2) - k * std::cos(a2), &c2x, &c2y);
    if (i == segments - 1) {
      ex = x;
      ey = y;
    } else {
      map(std::cos(a2), std::sin(a2), &ex, &ey);
    }
    CubicTo(c1x, c1y, c2x, c2y, ex, ey);
  }
}

// Reads `count` numbers separated as SVG's lists are.
bool ReadNumbers(Scanner& s, double* out, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0)
      s.SkipSeparator();
    if (!s.Number(&out[i]))
      return false;
  }
  return true;
}

bool IsPathCommand(char c) {
  switch (Lower(c)) {
    case 'm':
    case 'z':
    case 'l':
    case 'h':
    case 'v':
    case 'c':
    case 's':
    case 'q':
    case 't':
    case 'a':
      return true;
    default:
      return false;
  }
}

// ---- Numbers, lengths, colours ----

// Pixels per inch of absolute units. librsvg's default, not CSS's 96: a drawing measured in
// inches or points has the same size in both editions.
constexpr double kDpi = 90;

// A length in user units; `percent_of` is what 100% stands for.
std::optional<double> ParseLength(std::string_view text, double percent_of) {
  Scanner s(text);
  double v = 0;
  if (!s.Number(&v))
    return std::nullopt;
  std::string_view unit = Trim(s.Rest());
  if (unit.empty() || unit == "px")
    return v;
  if (unit == "%")
    return v * percent_of / 100;
  if (unit == "in")
    return v * kDpi;
  if (unit == "pt")
    return v * kDpi / 72;
  if (unit == "pc")
    return v * kDpi / 6;
  if (unit == "cm")
    return v * kDpi / 2.54;
  if (unit == "mm")
    return v * kDpi / 25.4;
  return std::nullopt;
}

// A number or percentage as a fraction (opacities, stop offsets), clamped to 0..1.
std::optional<double> ParseFraction(std::string_view text) {
  Scanner s(text);
  double v = 0;
  if (!s.Number(&v))
    return std::nullopt;
  std::string_view rest = Trim(s.Rest());
  if (rest == "%")
    v /= 100;
  else if (!rest.empty())
    return std::nullopt;
  return std::clamp(v, 0.0, 1.0);
}

int HexDigit(char c) {
  if (IsDigit(c))
    return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

struct NamedColor {
  const char* name;
  Color color;
};

constexpr NamedColor kNamedColors[] = {
    {"black", 0xff000000},   {"silver", 0xffc0c0c0}, {"gray", 0xff808080},
    {"grey", 0xff808080},    {"white", 0xffffffff},  {"maroon", 0xff800000},
    {"red", 0xffff0000},     {"purple", 0xff800080}, {"fuchsia", 0xffff00ff},
    {"magenta", 0xffff00ff}, {"green", 0xff008000},  {"lime", 0xff00ff00},
    {"olive", 0xff808000},   {"yellow", 0xffffff00}, {"navy", 0xff000080},
    {"blue", 0xff0000ff},    {"teal", 0xff008080},   {"aqua", 0xff00ffff},
    {"cyan", 0xff00ffff},    {"orange", 0xffffa500}, {"transparent", 0x00000000},
};

// rgb(r, g, b) and rgba(r, g, b, a), numbers or percentages, commas or blanks (and "/" before
// the alpha).
std::optional<Color> ParseColorFunction(std::string_view args) {
  Scanner s(args);
  double channel[4] = {0, 0, 0, 1};
  int count = 0;
  while (!s.Consume(')')) {
    if (count == 4)
      return std::nullopt;
    if (count > 0) {
      s.SkipSeparator();
      if (count == 3 && s.Consume('/'))
        s.SkipSpaces();
    }
    double v = 0;
    if (!s.Number(&v))
      return std::nullopt;
    bool percent = s.Peek() == '%';
    if (percent)
      s.Advance();
    if (count < 3)
      channel[count] = std::clamp(percent ? v * 255 / 100 : v, 0.0, 255.0);
    else
      channel[count] = std::clamp(percent ? v / 100 : v, 0.0, 1.0);
    ++count;
  }
  if (count < 3 || !Trim(s.Rest()).empty())
    return std::nullopt;
  return ColorARGB(static_cast<unsigned>(std::lround(channel[3] * 255)),
                   static_cast<unsigned>(std::lround(channel[0])),
                   static_cast<unsigned>(std::lround(channel[1])),
                   static_cast<unsigned>(std::lround(channel[2])));
}

std::optional<Color> ParseColor(std::string_view text) {
  text = Trim(text);
  if (text.size() > 1 && text[0] == '#') {
    std::string_view hex = text.substr(1);
    int d[8];
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8)
      return std::nullopt;
    for (size_t i = 0; i < hex.size(); ++i)
      if ((d[i] = HexDigit(hex[i])) < 0)
        return std::nullopt;
    if (hex.size() <= 4)
      return ColorARGB(hex.size() == 4 ? d[3] * 17 : 255, d[0] * 17, d[1] * 17, d[2] * 17);
    return ColorARGB(hex.size() == 8 ? d[6] * 16 + d[7] : 255, d[0] * 16 + d[1], d[2] * 16 + d[3],
                     d[4] * 16 + d[5]);
  }
  for (std::string_view prefix : {"rgba(", "rgb("})
    if (text.size() > prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix))
      return ParseColorFunction(text.substr(prefix.size()));
  // No text colour is carried; the current colour is the default one.
  if (EqualsIgnoreCase(text, "currentColor"))
    return 0xff000000;
  for (const auto& named : kNamedColors)
    if (EqualsIgnoreCase(text, named.name))
      return named.color;
  return std::nullopt;
}

// ---- Transforms ----

// a then b: the matrix that applies `b` first, then `a`.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  return {a.xx * b.xx + a.xy * b.yx,        a.yx * b.xx + a.yy * b.yx,
          a.xx * b.xy + a.xy * b.yy,        a.yx * b.xy + a.yy * b.yy,
          a.xx * b.x0 + a.xy * b.y0 + a.x0, a.yx * b.x0 + a.yy * b.y0 + a.y0};
}

bool IsInvertible(const Matrix& m) {
  double det = m.xx * m.yy - m.xy * m.yx;
  return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) && std::isfinite(m.yy) &&
         std::isfinite(m.x0) && std::isfinite(m.y0) && std::isfinite(det) && det != 0;
}

// The transform attribute's list of matrix, translate, scale, rotate, skewX and skewY.
std::optional<Matrix> ParseTransform(std::string_view text) {
  Scanner s(text);
  Matrix m;
  while (true) {
    s.SkipSeparator();
    if (s.AtEnd())
      return m;
    std::string_view name = s.Name();
    if (!s.Consume('('))
      return std::nullopt;
    double a[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    s.SkipSpaces();
    while (!s.Consume(')')) {
      if (count == 6)
        return std::nullopt;
      if (count > 0)
        s.SkipSeparator();
      if (!s.Number(&a[count++]))
        return std::nullopt;
    }
    Matrix t;
    if (name == "matrix" && count == 6) {
      t = {a[0], a[1], a[2], a[3], a[4], a[5]};
    } else if (name == "translate" && (count == 1 || count == 2)) {
      t.x0 = a[0];
      t.y0 = a[1];
    } else if (name == "scale" && (count == 1 || count == 2)) {
      t.xx = a[0];
      t.yy = count == 2 ? a[1] : a[0];
    } else if (name == "rotate" && (count == 1 || count == 3)) {
      double r = std::fmod(a[0], 360.0) * kPi / 180, c = std::cos(r), n = std::sin(r);
      // About (cx, cy): translate there, rotate, translate back.
      t = {c, n, -n, c, a[1] - c * a[1] + n * a[2], a[2] - n * a[1] - c * a[2]};
    } else if (name == "skewX" && count == 1) {
      t.xy = std::tan(std::fmod(a[0], 360.0) * kPi / 180);
    } else if (name == "skewY" && count == 1) {
      t.yx = std::tan(std::fmod(a[0], 360.0) * kPi / 180);
    } else {
      return std::nullopt;
    }
    m = Multiply(m, t);
  }
}

// ---- Geometry ----

// The bounds of the figure itself (cubics at their extremes, not their control points), which
// is what a gradient's bounding-box units refer to.
RectF GeometryBounds(const Path& path) {
  const auto& pts = path.points();
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  auto add = [&](double x, double y) {
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  };
  // The parameters in (0, 1) where one coordinate of a cubic turns.
  auto extremes = [](double p0, double p1, double p2, double p3, double out[2]) {
    double a = -p0 + 3 * p1 - 3 * p2 + p3, b = 2 * (p0 - 2 * p1 + p2), c = p1 - p0;
    int n = 0;
    if (std::fabs(a) < 1e-12) {
      if (std::fabs(b) > 1e-12)
        out[n++] = -c / b;
    } else {
      double disc = b * b - 4 * a * c;
      if (disc >= 0) {
        double r = std::sqrt(disc);
        out[n++] = (-b + r) / (2 * a);
        out[n++] = (-b - r) / (2 * a);
      }
    }
    return n;
  };
  size_t i = 0;
  PointF last;
  for (auto verb : path.verbs()) {
    switch (verb) {
      case Path::Verb::kMove:
      case Path::Verb::kLine:
        last = pts[i++];
        add(last.x, last.y);
        break;
      case Path::Verb::kCubic: {
        PointF p1 = pts[i], p2 = pts[i + 1], p3 = pts[i + 2];
        i += 3;
        add(p3.x, p3.y);
        double ts[4];
        int n = extremes(last.x, p1.x, p2.x, p3.x, ts);
        n += extremes(last.y, p1.y, p2.y, p3.y, ts + n);
        for (int k = 0; k < n; ++k) {
          double t = ts[k], u = 1 - t;
          if (t <= 0 || t >= 1)
            continue;
          add(u * u * u * last.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
              u * u * u * last.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y);
        }
        last = p3;
        break;
      }
      case Path::Verb::kClose:
        break;
    }
  }
  if (left > right)
    return {};
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
          static_cast<float>(bottom)};
}

// ---- The document ----

std::string_view LocalName(const pugi::xml_node& node) {
  std::string_view name = node.name();
  if (name.substr(0, 4) == "svg:")
    name.remove_prefix(4);
  return name;
}

// A property's value: a declaration in the style attribute wins over the attribute of that
// name. "inherit" counts as not given.
std::optional<std::string_view> Property(const pugi::xml_node& node, const char* name) {
  std::optional<std::string_view> value;
  std::string_view style = node.attribute("style").value();
  while (!style.empty()) {
    size_t end = style.find(';');
    std::string_view declaration = style.substr(0, end);
    style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
    size_t colon = declaration.find(':');
    if (colon != std::string_view::npos && Trim(declaration.substr(0, colon)) == name)
      value = Trim(declaration.substr(colon + 1));  // the last declaration counts
  }
  if (!value) {
    pugi::xml_attribute attribute = node.attribute(name);
    if (attribute)
      value = Trim(attribute.value());
  }
  if (value && *value == "inherit")
    return std::nullopt;
  return value;
}

struct ViewBox {
  double x = 0, y = 0, width = 0, height = 0;
};

// What the root element says about the drawing's size and placement.
struct Drawing {
  pugi::xml_document xml;
  pugi::xml_node root;
  bool has_size = false;
  double width = 0, height = 0;  // the drawing's own size when has_size
  std::optional<ViewBox> view_box;
  std::string_view aspect;  // preserveAspectRatio
};

bool OpenDrawing(std::string_view bytes, Drawing* drawing) {
  if (bytes.empty())
    return false;
  // pugixml neither loads external entities nor expands entities of a DTD.
  if (!drawing->xml.load_buffer(bytes.data(), bytes.size(), pugi::parse_default))
    return false;
  drawing->root = drawing->xml.document_element();
  if (LocalName(drawing->root) != "svg")
    return false;
  Scanner s(drawing->root.attribute("viewBox").value());
  double box[4];
  if (ReadNumbers(s, box, 4) && box[2] > 0 && box[3] > 0)
    drawing->view_box = ViewBox{box[0], box[1], box[2], box[3]};
  drawing->aspect = Trim(drawing->root.attribute("preserveAspectRatio").value());
  // Only lengths in absolute units give a size; percentages and no size at all fall back to the
  // viewBox, as librsvg's does.
  std::string_view w = drawing->root.attribute("width").value();
  std::string_view h = drawing->root.attribute("height").value();
  std::optional<double> width, height;
  if (w.find('%') == std::string_view::npos && h.find('%') == std::string_view::npos) {
    width = ParseLength(w, 0);
    height = ParseLength(h, 0);
  }
  if (width && height && *width > 0 && *height > 0) {
    drawing->width = *width;
    drawing->height = *height;
    drawing->has_size = true;
  } else if (drawing->view_box) {
    drawing->width = drawing->view_box->width;
    drawing->height = drawing->view_box->height;
    drawing->has_size = true;
  }
  return true;
}

// The viewBox placed in a viewport of width x height by preserveAspectRatio (default xMidYMid
// meet).
Matrix ViewBoxTransform(const ViewBox& box, std::string_view aspect, double width, double height) {
  double sx = width / box.width, sy = height / box.height;
  Scanner s(aspect);
  std::string_view align = s.Name();
  std::string_view meet_or_slice = s.Name();
  if (align != "none") {
    double scale = meet_or_slice == "slice" ? std::max(sx, sy) : std::min(sx, sy);
    sx = sy = scale;
  }
  double ax = 0.5, ay = 0.5;
  if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
    std::string_view x = align.substr(1, 3), y = align.substr(5, 3);
    ax = x == "Min" ? 0 : x == "Max" ? 1 : 0.5;
    ay = y == "Min" ? 0 : y == "Max" ? 1 : 0.5;
  }
  return {sx,
          0,
          0,
          sy,
          -box.x * sx + (width - box.width * sx) * ax,
          -box.y * sy + (height - box.height * sy) * ay};
}

// ---- Painting ----

struct PaintSource {
  enum class Kind { kNone, kColor, kGradient };
  Kind kind = Kind::kNone;
  Color color = 0xff000000;
  pugi::xml_node gradient;
};

// The inherited properties.
struct Style {
  PaintSource fill{PaintSource::Kind::kColor, 0xff000000, {}};
  PaintSource stroke;
  double fill_opacity = 1;
  double stroke_opacity = 1;
  double stroke_width = 1;
  StrokeCap stroke_cap = StrokeCap::kButt;
  StrokeJoin stroke_join = StrokeJoin::kMiter;
  bool is_visible = true;
};

struct GradientStop {
  double offset;
  Color color;
};

// A linearGradient with what it takes from the gradients it refers to.
struct LinearGradientSpec {
  std::string_view x1 = "0%", y1 = "0%", x2 = "100%", y2 = "0%";
  bool is_user_space = false;
  Matrix transform;
  TileMode spread = TileMode::kClamp;
  std::vector<GradientStop> stops;
};

uint8_t ToAlpha(double opacity) {
  return static_cast<uint8_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

class Renderer {
 public:
  Renderer(const Drawing& drawing, Image* image);

  // Draws the drawing into the image under `matrix`; false when it nests too deep.
  bool Render(const Matrix& matrix);

 private:
  bool DrawElement(const pugi::xml_node& node, const Matrix& parent_matrix,
                   const Style& parent_style, double alpha, int depth);
  bool DrawChildren(const pugi::xml_node& node, const Matrix& matrix, const Style& style,
                    double alpha, int depth);
  // Draws what `draw` puts down onto an image of its own, then that with `opacity`.
  template <typename Draw>
  bool DrawInLayer(double opacity, const Draw& draw);
  bool CanUseLayer() const;
  Style Cascade(const pugi::xml_node& node, const Style& parent) const;
  std::optional<PaintSource> ParsePaint(std::string_view text) const;
  bool ShapePath(const pugi::xml_node& node, std::string_view name, Path* path) const;
  void DrawShape(const Path& path, const Matrix& matrix, const Style& style, double alpha);
  bool MakePaint(const PaintSource& source, double opacity, const Path& path, Paint* paint) const;
  void ResolveGradient(pugi::xml_node node, LinearGradientSpec* spec) const;
  double Percent(std::string_view axis) const;

  Image* image_;
  Canvas* canvas_ = nullptr;
  const Drawing& drawing_;
  int layers_ = 0;
  std::unordered_map<std::string_view, pugi::xml_node> gradients_;
};

Renderer::Renderer(const Drawing& drawing, Image* image) : image_(image), drawing_(drawing) {
  // Gradients may sit anywhere (mostly in defs) and be used before they appear. A walk without
  // recursion, however deep the document.
  pugi::xml_node node = drawing.root;
  while (node) {
    if (node.type() == pugi::node_element && LocalName(node) == "linearGradient") {
      std::string_view id = node.attribute("id").value();
      if (!id.empty())
        gradients_.emplace(id, node);  // the first of an id counts
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != drawing.root && !node.next_sibling())
      node = node.parent();
    if (!node || node == drawing.root)
      break;
    node = node.next_sibling();
  }
}

// What 100% of a length along `axis` ("x", "y" or "" for neither) is: the viewBox, or the
// drawing's size.
double Renderer::Percent(std::string_view axis) const {
  double w = drawing_.view_box ? drawing_.view_box->width : drawing_.width;
  double h = drawing_.view_box ? drawing_.view_box->height : drawing_.height;
  if (axis == "x")
    return w;
  if (axis == "y")
    return h;
  return std::sqrt((w * w + h * h) / 2);
}

bool Renderer::Render(const Matrix& matrix) {
  Canvas canvas(image_);
  canvas_ = &canvas;
  Style style;
  // The root is drawn as a group (its own transform does not count in SVG 1.1).
  return DrawElement(drawing_.root, matrix, style, 1, 0);
}

std::optional<PaintSource> Renderer::ParsePaint(std::string_view text) const {
  PaintSource source;
  if (text == "none")
    return source;
  if (text.substr(0, 4) == "url(") {
    size_t close = text.find(')');
    if (close == std::string_view::npos)
      return std::nullopt;
    std::string_view reference = Trim(text.substr(4, close - 4));
    if (reference.size() >= 2 && (reference.front() == '"' || reference.front() == '\'') &&
        reference.back() == reference.front())
      reference = reference.substr(1, reference.size() - 2);
    if (!reference.empty() && reference[0] == '#') {
      auto found = gradients_.find(reference.substr(1));
      if (found != gradients_.end()) {
        source.kind = PaintSource::Kind::kGradient;
        source.gradient = found->second;
        return source;
      }
    }
    // A reference to nothing (or to what is not drawn here, such as a radial gradient) takes
    // the fallback after it, else nothing.
    std::string_view fallback = Trim(text.substr(close + 1));
    if (fallback.empty() || fallback == "none")
      return source;
    text = fallback;
  }
  std::optional<Color> color = ParseColor(text);
  if (!color)
    return std::nullopt;
  source.kind = PaintSource::Kind::kColor;
  source.color = *color;
  return source;
}

Style Renderer::Cascade(const pugi::xml_node& node, const Style& parent) const {
  Style style = parent;
  // A value that cannot be read is as if not given: the inherited one stays.
  if (auto v = Property(node, "fill"))
    if (auto paint = ParsePaint(*v))
      style.fill = *paint;
  if (auto v = Property(node, "stroke"))
    if (auto paint = ParsePaint(*v))
      style.stroke = *paint;
  if (auto v = Property(node, "fill-opacity"))
    style.fill_opacity = ParseFraction(*v).value_or(style.fill_opacity);
  if (auto v = Property(node, "stroke-opacity"))
    style.stroke_opacity = ParseFraction(*v).value_or(style.stroke_opacity);
  if (auto v = Property(node, "stroke-width"))
    if (auto width = ParseLength(*v, Percent("")); width && *width >= 0)
      style.stroke_width = *width;
  if (auto v = Property(node, "stroke-linecap")) {
    if (*v == "butt")
      style.stroke_cap = StrokeCap::kButt;
    else if (*v == "round")
      style.stroke_cap = StrokeCap::kRound;
    else if (*v == "square")
      style.stroke_cap = StrokeCap::kSquare;
  }
  if (auto v = Property(node, "stroke-linejoin")) {
    if (*v == "miter" || *v == "miter-clip" || *v == "arcs")
      style.stroke_join = StrokeJoin::kMiter;
    else if (*v == "round")
      style.stroke_join = StrokeJoin::kRound;
    else if (*v == "bevel")
      style.stroke_join = StrokeJoin::kBevel;
  }
  if (auto v = Property(node, "visibility")) {
    if (*v == "visible")
      style.is_visible = true;
    else if (*v == "hidden" || *v == "collapse")
      style.is_visible = false;
  }
  return style;
}

bool Renderer::CanUseLayer() const {
  return layers_ < kMaxLayers &&
         static_cast<int64_t>(image_->width()) * image_->height() <= kMaxLayerPixels;
}

template <typename Draw>
bool Renderer::DrawInLayer(double opacity, const Draw& draw) {
  auto layer = Image::Create(image_->width(), image_->height());
  if (!layer)
    return true;
  Canvas layer_canvas(layer.get());
  Canvas* outer = canvas_;
  canvas_ = &layer_canvas;
  ++layers_;
  bool ok = draw();
  --layers_;
  canvas_ = outer;
  Paint paint;
  paint.alpha = ToAlpha(opacity);
  paint.filter_quality = FilterQuality::kNone;
  RectF all(0, 0, image_->width(), image_->height());
  canvas_->ResetMatrix();
  canvas_->DrawImageRect(*layer, all, all, paint);
  return ok;
}

bool Renderer::DrawChildren(const pugi::xml_node& node, const Matrix& matrix, const Style& style,
                            double alpha, int depth) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (!DrawElement(child, matrix, style, alpha, depth))
      return false;
  return true;
}

bool Renderer::DrawElement(const pugi::xml_node& node, const Matrix& parent_matrix,
                           const Style& parent_style, double alpha, int depth) {
  if (node.type() != pugi::node_element)
    return true;
  std::string_view name = LocalName(node);
  bool is_group = name == "g" || (depth == 0 && name == "svg");
  bool is_shape = name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
                  name == "polyline" || name == "polygon" || name == "path";
  if (!is_group && !is_shape)
    return true;  // defs, gradients, and what is not drawn here
  if (Property(node, "display") == "none")
    return true;
  Matrix matrix = parent_matrix;
  if (name != "svg") {
    if (auto transform = ParseTransform(node.attribute("transform").value()))
      matrix = Multiply(parent_matrix, *transform);
  }
  if (!IsInvertible(matrix))
    return true;  // a figure squeezed to nothing is not drawn
  Style style = Cascade(node, parent_style);
  double opacity = 1;
  if (auto v = Property(node, "opacity"))
    opacity = ParseFraction(*v).value_or(1);
  if (opacity <= 0)
    return true;

  if (is_group) {
    if (depth >= kMaxDepth)
      return false;
    if (opacity < 1 && CanUseLayer()) {
      return DrawInLayer(opacity * alpha,
                         [&] { return DrawChildren(node, matrix, style, 1, depth + 1); });
    }
    return DrawChildren(node, matrix, style, alpha * opacity, depth + 1);
  }

  Path path;
  if (!ShapePath(node, name, &path) || path.IsEmpty() || !style.is_visible)
    return true;
  bool has_fill = style.fill.kind != PaintSource::Kind::kNone;
  bool has_stroke = style.stroke.kind != PaintSource::Kind::kNone && style.stroke_width > 0;
  // Where a stroke covers its fill, the two blend as one picture before the opacity.
  if (opacity < 1 && has_fill && has_stroke && CanUseLayer()) {
    return DrawInLayer(opacity * alpha, [&] {
      DrawShape(path, matrix, style, 1);
      return true;
    });
  }
  DrawShape(path, matrix, style, alpha * opacity);
  return true;
}

bool Renderer::ShapePath(const pugi::xml_node& node, std::string_view name, Path* path) const {
  PathWriter out(path);
  auto length = [&](const char* attribute, std::string_view axis) {
    return ParseLength(node.attribute(attribute).value(), Percent(axis));
  };
  auto length_or_zero = [&](const char* attribute, std::string_view axis) {
    return length(attribute, axis).value_or(0);
  };
  if (name == "path") {
    // A path draws up to its first error.
    AppendSvgPathData(node.attribute("d").value(), path);
    return true;
  }
  if (name == "rect") {
    double x = length_or_zero("x", "x"), y = length_or_zero("y", "y");
    std::optional<double> w = length("width", "x"), h = length("height", "y");
    if (!w || !h || *w <= 0 || *h <= 0)
      return false;
    std::optional<double> rx = length("rx", "x"), ry = length("ry", "y");
    if (rx && *rx < 0)
      rx.reset();
    if (ry && *ry < 0)
      ry.reset();
    if (!rx)
      rx = ry;
    if (!ry)
      ry = rx;
    double rw = std::min(rx.value_or(0), *w / 2), rh = std::min(ry.value_or(0), *h / 2);
    double r = x + *w, b = y + *h;
    if (rw <= 0 || rh <= 0) {
      out.MoveTo(x, y);
      out.LineTo(r, y);
      out.LineTo(r, b);
      out.LineTo(x, b);
      out.Close();
    } else {
      double kx = rw * kKappa, ky = rh * kKappa;
      out.MoveTo(x + rw, y);
      out.LineTo(r - rw, y);
      out.CubicTo(r - rw + kx, y, r, y + rh - ky, r, y + rh);
      out.LineTo(r, b - rh);
      out.CubicTo(r, b - rh + ky, r - rw + kx, b, r - rw, b);
      out.LineTo(x + rw, b);
      out.CubicTo(x + rw - kx, b, x, b - rh + ky, x, b - rh);
      out.LineTo(x, y + rh);
      out.CubicTo(x, y + rh - ky, x + rw - kx, y, x + rw, y);
      out.Close();
    }
  } else if (name == "circle" || name == "ellipse") {
    double cx = length_or_zero("cx", "x"), cy = length_or_zero("cy", "y");
    double rx, ry;
    if (name == "circle") {
      rx = ry = length_or_zero("r", "");
    } else {
      rx = length_or_zero("rx", "x");
      ry = length_or_zero("ry", "y");
    }
    if (rx <= 0 || ry <= 0)
      return false;
    out.Ellipse(cx, cy, rx, ry);
  } else if (name == "line") {
    out.MoveTo(length_or_zero("x1", "x"), length_or_zero("y1", "y"));
    out.LineTo(length_or_zero("x2", "x"), length_or_zero("y2", "y"));
  } else {  // polyline, polygon
    // The points up to the first error count.
    Scanner s(node.attribute("points").value());
    double xy[2];
    bool first = true;
    while (ReadNumbers(s, xy, 2)) {
      if (first)
        out.MoveTo(xy[0], xy[1]);
      else
        out.LineTo(xy[0], xy[1]);
      first = false;
      s.SkipSeparator();
    }
    if (first)
      return false;
    if (name == "polygon")
      out.Close();
  }
  return out.ok();
}

void Renderer::ResolveGradient(pugi::xml_node node, LinearGradientSpec* spec) const {
  bool has[7] = {};  // x1, y1, x2, y2, units, transform, spread
  bool has_stops = false;
  for (int link = 0; node && link <= kMaxGradientLinks; ++link) {
    const char* names[4] = {"x1", "y1", "x2", "y2"};
    std::string_view* values[4] = {&spec->x1, &spec->y1, &spec->x2, &spec->y2};
    for (int i = 0; i < 4; ++i) {
      if (!has[i] && node.attribute(names[i])) {
        *values[i] = node.attribute(names[i]).value();
        has[i] = true;
      }
    }
    if (!has[4] && node.attribute("gradientUnits")) {
      spec->is_user_space =
          std::string_view(node.attribute("gradientUnits").value()) == "userSpaceOnUse";
      has[4] = true;
    }
    if (!has[5] && node.attribute("gradientTransform")) {
      spec->transform =
          ParseTransform(node.attribute("gradientTransform").value()).value_or(Matrix{});
      has[5] = true;
    }
    if (!has[6] && node.attribute("spreadMethod")) {
      std::string_view spread = node.attribute("spreadMethod").value();
      spec->spread = spread == "reflect"  ? TileMode::kMirror
                     : spread == "repeat" ? TileMode::kRepeat
                                          : TileMode::kClamp;
      has[6] = true;
    }
    if (!has_stops) {
      double last = 0;
      for (pugi::xml_node stop = node.first_child(); stop; stop = stop.next_sibling()) {
        if (stop.type() != pugi::node_element || LocalName(stop) != "stop")
          continue;
        has_stops = true;
        // Offsets never go back.
        double offset = ParseFraction(stop.attribute("offset").value()).value_or(0);
        last = std::max(last, offset);
        Color color = 0xff000000;
        if (auto v = Property(stop, "stop-color"))
          color = ParseColor(*v).value_or(color);
        double opacity = 1;
        if (auto v = Property(stop, "stop-opacity"))
          opacity = ParseFraction(*v).value_or(1);
        spec->stops.push_back(
            {last, ColorWithAlpha(color, ToAlpha(ColorA(color) / 255.0 * opacity))});
      }
    }
    std::string_view href = node.attribute("href").value();
    if (href.empty())
      href = node.attribute("xlink:href").value();
    if (href.size() < 2 || href[0] != '#')
      break;
    auto found = gradients_.find(href.substr(1));
    node = found == gradients_.end() ? pugi::xml_node() : found->second;
  }
}

bool Renderer::MakePaint(const PaintSource& source, double opacity, const Path& path,
                         Paint* paint) const {
  if (source.kind == PaintSource::Kind::kColor) {
    uint8_t alpha = ToAlpha(ColorA(source.color) / 255.0 * opacity);
    paint->color = ColorWithAlpha(source.color, alpha);
    return alpha > 0;
  }
  if (source.kind != PaintSource::Kind::kGradient)
    return false;
  LinearGradientSpec spec;
  ResolveGradient(source.gradient, &spec);
  paint->alpha = ToAlpha(opacity);
  if (spec.stops.empty() || paint->alpha == 0)
    return false;
  if (spec.stops.size() == 1) {
    paint->color = spec.stops[0].color;
    return true;
  }
  // The gradient's own space: the bounding box's unit square (with its fractions), or the
  // user space (with its lengths), and the gradient's transform in it.
  Matrix space = spec.transform;
  double x1, y1, x2, y2;
  if (spec.is_user_space) {
    x1 = ParseLength(spec.x1, Percent("x")).value_or(0);
    y1 = ParseLength(spec.y1, Percent("y")).value_or(0);
    x2 = ParseLength(spec.x2, Percent("x")).value_or(0);
    y2 = ParseLength(spec.y2, Percent("y")).value_or(0);
  } else {
    RectF box = GeometryBounds(path);
    if (!(box.width() > 0) || !(box.height() > 0))
      return false;
    auto fraction = [](std::string_view text) {
      std::optional<double> v = ParseLength(text, 1);
      return v.value_or(0);
    };
    x1 = fraction(spec.x1);
    y1 = fraction(spec.y1);
    x2 = fraction(spec.x2);
    y2 = fraction(spec.y2);
    space = Multiply(Matrix{box.width(), 0, 0, box.height(), box.left, box.top}, space);
  }
  double dx = x2 - x1, dy = y2 - y1, length2 = dx * dx + dy * dy;
  if (!(length2 > 0) || !std::isfinite(length2)) {
    // A gradient of no length is its last colour.
    paint->color = spec.stops.back().color;
    return true;
  }
  if (!IsInvertible(space))
    return false;
  // The colour position t is linear in user space: t(p) = g . p + k. A gradient from a point
  // where t is 0 to one where t is 1 along g is the same, skew and all.
  double det = space.xx * space.yy - space.xy * space.yx;
  double ixx = space.yy / det, ixy = -space.xy / det, iyx = -space.yx / det, iyy = space.xx / det;
  double ix0 = -(ixx * space.x0 + ixy * space.y0), iy0 = -(iyx * space.x0 + iyy * space.y0);
  double gx = (ixx * dx + iyx * dy) / length2, gy = (ixy * dx + iyy * dy) / length2;
  double k = ((ix0 - x1) * dx + (iy0 - y1) * dy) / length2;
  double g2 = gx * gx + gy * gy;
  double sx = -k * gx / g2, sy = -k * gy / g2, ex = sx + gx / g2, ey = sy + gy / g2;
  for (double v : {sx, sy, ex, ey})
    if (!IsCoordinate(v))
      return false;
  LinearGradient gradient;
  gradient.start = {static_cast<float>(sx), static_cast<float>(sy)};
  gradient.end = {static_cast<float>(ex), static_cast<float>(ey)};
  gradient.tile = spec.spread;
  for (const auto& stop : spec.stops) {
    gradient.colors.push_back(stop.color);
    gradient.positions.push_back(static_cast<float>(stop.offset));
  }
  paint->shader = std::move(gradient);
  return true;
}

void Renderer::DrawShape(const Path& path, const Matrix& matrix, const Style& style, double alpha) {
  canvas_->SetMatrix(matrix);
  Paint fill;
  if (MakePaint(style.fill, style.fill_opacity * alpha, path, &fill))
    canvas_->DrawPath(path, fill);
  // A stroke of width 0 draws nothing (the canvas would take it for a hairline).
  Paint stroke;
  if (style.stroke_width > 0 && IsCoordinate(style.stroke_width) &&
      MakePaint(style.stroke, style.stroke_opacity * alpha, path, &stroke)) {
    stroke.style = Paint::Style::kStroke;
    stroke.stroke_width = static_cast<float>(style.stroke_width);
    stroke.stroke_cap = style.stroke_cap;
    stroke.stroke_join = style.stroke_join;
    canvas_->DrawPath(path, stroke);
  }
}

// The image's side for a drawing side, never out of int's range (Image::Create refuses what is
// too large).
int ImageSide(double side) {
  if (!(side >= 1))
    return 1;
  return static_cast<int>(std::lround(std::min(side, 1e6)));
}

}  // namespace

bool AppendSvgPathData(std::string_view data, Path* path) {
  PathWriter out(path);
  Scanner s(data);
  double x = 0, y = 0;                  // the current point
  double start_x = 0, start_y = 0;      // where the subpath began
  double control_x = 0, control_y = 0;  // the last curve's last control point
  char command = 0, previous = 0;
  bool has_subpath = false, is_closed = false;
  s.SkipSpaces();
  while (true) {
    s.SkipSpaces();
    if (s.AtEnd())
      return true;
    if (IsPathCommand(s.Peek())) {
      command = s.Peek();
      s.Advance();
    } else if (!s.StartsNumber() || command == 0 || Lower(command) == 'z') {
      return false;
    } else if (command == 'M') {
      command = 'L';  // numbers after a move draw lines
    } else if (command == 'm') {
      command = 'l';
    }
    char upper = static_cast<char>(command >= 'a' ? command - 'a' + 'A' : command);
    if (!has_subpath && upper != 'M')
      return false;
    double base_x = command >= 'a' ? x : 0, base_y = command >= 'a' ? y : 0;
    double a[7];
    bool large_arc = false, sweep = false;
    switch (upper) {
      case 'Z':
        break;
      case 'H':
      case 'V':
        if (!s.Number(&a[0]))
          return false;
        break;
      case 'M':
      case 'L':
      case 'T':
        if (!ReadNumbers(s, a, 2))
          return false;
        break;
      case 'S':
      case 'Q':
        if (!ReadNumbers(s, a, 4))
          return false;
        break;
      case 'C':
        if (!ReadNumbers(s, a, 6))
          return false;
        break;
      case 'A':
        if (!ReadNumbers(s, a, 3))
          return false;
        s.SkipSeparator();
        if (!s.Flag(&large_arc))
          return false;
        s.SkipSeparator();
        if (!s.Flag(&sweep))
          return false;
        s.SkipSeparator();
        if (!ReadNumbers(s, a + 5, 2))
          return false;
        break;
    }
    if (upper != 'M' && upper != 'Z' && is_closed) {
      // Drawing on after a close starts a new subpath where the closed one began.
      out.MoveTo(x, y);
      is_closed = false;
    }
    switch (upper) {
      case 'M':
        x = start_x = base_x + a[0];
        y = start_y = base_y + a[1];
        out.MoveTo(x, y);
        has_subpath = true;
        is_closed = false;
        break;
      case 'Z':
        out.Close();
        x = start_x;
        y = start_y;
        is_closed = true;
        break;
      case 'L':
        x = base_x + a[0];
        y = base_y + a[1];
        out.LineTo(x, y);
        break;
      case 'H':
        x = base_x + a[0];
        out.LineTo(x, y);
        break;
      case 'V':
        y = base_y + a[0];
        out.LineTo(x, y);
        break;
      case 'C':
      case 'S': {
        double x1, y1;
        const double* rest = a;
        if (upper == 'C') {
          x1 = base_x + a[0];
          y1 = base_y + a[1];
          rest = a + 2;
        } else if (previous == 'C' || previous == 'S') {
          x1 = 2 * x - control_x;
          y1 = 2 * y - control_y;
        } else {
          x1 = x;
          y1 = y;
        }
        control_x = base_x + rest[0];
        control_y = base_y + rest[1];
        double end_x = base_x + rest[2], end_y = base_y + rest[3];
        out.CubicTo(x1, y1, control_x, control_y, end_x, end_y);
        x = end_x;
        y = end_y;
        break;
      }
      case 'Q':
      case 'T': {
        const double* end = a + 2;
        if (upper == 'Q') {
          control_x = base_x + a[0];
          control_y = base_y + a[1];
        } else if (previous == 'Q' || previous == 'T') {
          control_x = 2 * x - control_x;
          control_y = 2 * y - control_y;
          end = a;
        } else {
          control_x = x;
          control_y = y;
          end = a;
        }
        double end_x = base_x + end[0], end_y = base_y + end[1];
        // The cubic with the same curve: control points two thirds of the way to the
        // quadratic's.
        out.CubicTo(x + 2.0 / 3 * (control_x - x), y + 2.0 / 3 * (control_y - y),
                    end_x + 2.0 / 3 * (control_x - end_x), end_y + 2.0 / 3 * (control_y - end_y),
                    end_x, end_y);
        x = end_x;
        y = end_y;
        break;
      }
      case 'A': {
        double end_x = base_x + a[5], end_y = base_y + a[6];
        out.ArcTo(x, y, a[0], a[1], a[2], large_arc, sweep, end_x, end_y);
        x = end_x;
        y = end_y;
        break;
      }
    }
    if (!out.ok())
      return false;
    previous = upper;
    s.SkipSeparator();
  }
}

bool SvgDrawingSize(std::string_view bytes, int* width, int* height) {
  Drawing drawing;
  if (!OpenDrawing(bytes, &drawing) || !drawing.has_size)
    return false;
  *width = static_cast<int>(std::lround(std::min(drawing.width, 1e9)));
  *height = static_cast<int>(std::lround(std::min(drawing.height, 1e9)));
  return true;
}

std::shared_ptr<Image> RenderSvgDrawing(std::string_view bytes, int width, int height) {
  Drawing drawing;
  if (!OpenDrawing(bytes, &drawing))
    return nullptr;
  double w = drawing.width, h = drawing.height;
  if (!drawing.has_size) {
    w = drawing.width = width > 0 ? width : 16;
    h = drawing.height = height > 0 ? height : 16;
  }
  if (width <= 0 && height <= 0) {
    width = ImageSide(w);
    height = ImageSide(h);
  } else if (width <= 0) {
    width = ImageSide(w * height / h);
  } else if (height <= 0) {
    height = ImageSide(h * width / w);
  }
  auto image = Image::Create(width, height);
  if (!image)
    return nullptr;
  // The drawing fills its own size by its viewBox; that is stretched to the image.
  Matrix matrix{width / w, 0, 0, height / h, 0, 0};
  if (drawing.view_box)
    matrix = Multiply(matrix, ViewBoxTransform(*drawing.view_box, drawing.aspect, w, h));
  if (!IsInvertible(matrix))
    return nullptr;
  Renderer renderer(drawing, image.get());
  if (!renderer.Render(matrix))
    return nullptr;
  return image;
}

}  // namespace gfx
