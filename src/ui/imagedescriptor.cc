/*
 * Turns an image descriptor text into a TDrawInfo. Parse first picks one of two forms. Text that
 * lacks either an '=' or a single quote is one file name, trimmed of blanks, where commas count as
 * blanks. Any other text is walked as key='value' pairs from left to right, with keys lowercased
 * and each known key stored in its field. A later duplicate key overwrites an earlier one.
 */
#include "ui/imagedescriptor.h"

#include "ui/uiutil.h"

namespace ui {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }
bool EndsWithSvg(std::string_view name) {
  return name.size() >= 4 && EqualsNoCase(name.substr(name.size() - 4), ".svg");
}
}  // namespace

TDrawInfo TDrawInfo::Parse(std::string_view text) {
  TDrawInfo info;
  info.sDrawString = std::string(text);
  // Both marks must appear for the pair form: "a=b.png" has an '=' but no quote, so the whole text
  // becomes the file name "a=b.png".
  if (text.find('=') == std::string_view::npos || text.find('\'') == std::string_view::npos) {
    // A bare file name.
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
      ++b;
    while (e > b && IsBlank(text[e - 1]))
      --e;
    info.sImageName = std::string(text.substr(b, e - b));
    info.bUseSvg = EndsWithSvg(info.sImageName);
    return info;
  }
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i]))
      ++i;
    size_t key_start = i;
    while (i < text.size() && text[i] != '=' && !IsBlank(text[i]))
      ++i;
    std::string key = ToLower(text.substr(key_start, i - key_start));
    while (i < text.size() && IsBlank(text[i]))
      ++i;
    // A key that has no '=' after it stops parsing; fields already set are kept.
    if (i >= text.size() || text[i] != '=')
      break;
    ++i;
    while (i < text.size() && IsBlank(text[i]))
      ++i;
    if (i >= text.size() || text[i] != '\'')
      break;
    ++i;
    size_t value_start = i;
    while (i < text.size() && text[i] != '\'')
      ++i;
    // A value with no closing quote is dropped and ends the loop.
    if (i >= text.size())
      break;
    std::string_view value = text.substr(value_start, i - value_start);
    ++i;
    if (key == "file" || key == "res")
      info.sImageName = std::string(value);
    else if (key == "restype")
      info.sResType = std::string(value);
    else if (key == "dest")
      info.rcDest = ParseRect(value);
    else if (key == "source")
      info.rcSource = ParseRect(value);
    else if (key == "corner")
      info.rcCorner = ParseRect(value);
    else if (key == "mask")
      info.dwMask = ParseColor(value);
    else if (key == "fade")
      info.uFade = static_cast<uint8_t>(std::max(0L, std::min(255L, ParseLong(value))));
    else if (key == "hole")
      info.bHole = ParseBool(value);
    else if (key == "xtiled")
      info.bTiledX = ParseBool(value);
    else if (key == "ytiled")
      info.bTiledY = ParseBool(value);
    else if (key == "hsl")
      info.bHSL = ParseBool(value);
    else if (key == "size")
      info.szImage = ParseSize(value);
    else if (key == "align")
      info.sAlign = std::string(value);
    else if (key == "padding")
      info.rcPadding = ParseRect(value);
    else if (key == "usesvg")
      info.bUseSvg = ParseBool(value);
    else if (key == "usesvgsrcsize")
      info.bUseSvgSrcSize = ParseBool(value);
    else if (key == "nodpi")
      info.bNoDpi = ParseBool(value);
  }
  // A ".svg" name turns bUseSvg on after all pairs are read, so file='x.SVG' usesvg='false' still
  // ends with it on, because the comparison ignores case.
  if (EndsWithSvg(info.sImageName))
    info.bUseSvg = true;
  return info;
}

}  // namespace ui
