/*
 * Turns layout attribute text into numbers, colours, rectangles, sizes and flags, and compares or
 * lowercases ASCII text. Leading blanks, tabs and line breaks are skipped, each parser reads as
 * far as its input allows, and a missing part reads as 0, so no input is rejected. The list
 * parsers feed each value's leftover text into the next read, and ParseRect and ParseSize build on
 * ParseLongs.
 */
#include "ui/uiutil.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace ui {

namespace {
// Only space, tab, carriage return and line feed count as blanks here; other whitespace is kept.
std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  return s;
}

// Reads at most 16 hex digits, either case, and stops at the first other character; `rest` gets
// the text after the last digit read.
unsigned long ParseHex(std::string_view s, std::string_view* rest) {
  unsigned long v = 0;
  size_t i = 0;
  for (; i < s.size() && i < 16 && std::isxdigit(static_cast<unsigned char>(s[i])); ++i) {
    char c = s[i];
    v = v * 16 +
        (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
  }
  if (rest)
    *rest = s.substr(i);
  return v;
}
}  // namespace

gfx::Color ParseColor(std::string_view text) {
  std::string_view s = SkipBlanks(text);
  if (!s.empty() && s.front() == '#')
    s.remove_prefix(1);
  // The test is on the whole text, so a "%" anywhere switches to the "RRGGBB NN%" form. The
  // percentage is clamped to 0..100: "#4650F0 150%" reads 150, is cut to 100, and gives alpha
  // 0xFF.
  if (text.find('%') != std::string_view::npos) {
    std::string_view rest;
    unsigned long rgb = ParseHex(s, &rest) & 0xffffff;
    rest = SkipBlanks(rest);
    long percent = ParseLong(rest);
    percent = std::max(0L, std::min(percent, 100L));
    return static_cast<gfx::Color>(rgb | (static_cast<unsigned long>(percent * 255 / 100) << 24));
  }
  // Without "%", all eight hex digits are kept, so the first two are the alpha.
  return static_cast<gfx::Color>(ParseHex(s, nullptr) & 0xffffffffu);
}

long ParseLong(std::string_view text, std::string_view* rest) {
  std::string_view s = SkipBlanks(text);
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  long v = 0;
  size_t digits_start = i;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    // Digits past the cap are still consumed but no longer added. "123456789012" stops growing at
    // 123456789, and `rest` is empty.
    if (v < 100000000)
      v = v * 10 + (s[i] - '0');
  }
  // A lone sign with no digits also rewinds, so `rest` then starts at the sign.
  if (i == digits_start)
    i = 0;  // no number: nothing consumed
  if (rest)
    *rest = s.substr(i);
  return negative ? -v : v;
}

double ParseDouble(std::string_view text, std::string_view* rest) {
  // strtod needs a terminated string, so at most 64 characters are copied, and `rest` is measured
  // from the same blank-skipped text.
  std::string buf(SkipBlanks(text).substr(0, 64));
  char* end = nullptr;
  double v = std::strtod(buf.c_str(), &end);
  size_t used = static_cast<size_t>(end - buf.c_str());
  if (rest)
    *rest = SkipBlanks(text).substr(used);
  // NaN fails v == v. NaN and values beyond ±1e9 read as 0, but `rest` has already moved past
  // them.
  if (!(v == v) || v > 1e9 || v < -1e9)
    return 0;
  return v;
}

int ParseInt(std::string_view text) { return static_cast<int>(ParseLong(text)); }

float ParseFloat(std::string_view text) { return static_cast<float>(ParseDouble(text)); }

std::vector<long> ParseLongs(std::string_view text, size_t count) {
  std::vector<long> out(count, 0);
  std::string_view rest = text;
  for (size_t i = 0; i < count && !rest.empty(); ++i) {
    out[i] = ParseLong(rest, &rest);
    if (rest.empty())
      break;
    // Any single character separates values, and blanks after it are skipped by the next
    // ParseLong. "1, 2" gives 1 and then 2.
    rest.remove_prefix(1);  // one separator
  }
  return out;
}

std::vector<double> ParseDoubles(std::string_view text, size_t count) {
  std::vector<double> out(count, 0);
  std::string_view rest = text;
  for (size_t i = 0; i < count && !rest.empty(); ++i) {
    out[i] = ParseDouble(rest, &rest);
    if (rest.empty())
      break;
    rest.remove_prefix(1);
  }
  return out;
}

gfx::Rect ParseRect(std::string_view text) {
  auto v = ParseLongs(text, 4);
  return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
          static_cast<int>(v[3])};
}

gfx::Size ParseSize(std::string_view text) {
  auto v = ParseLongs(text, 2);
  return {static_cast<int>(v[0]), static_cast<int>(v[1])};
}

// The match is case-sensitive: "True" and "1" are false.
bool ParseBool(std::string_view text) { return text == "true"; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string ToLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace ui
