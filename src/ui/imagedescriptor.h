#pragma once

#include <string>
#include <string_view>

#include "gfx/color.h"
#include "gfx/geometry.h"

namespace ui {

// A parsed image descriptor: either a bare file name or key='value' pairs such as
//   file='a.png' dest='0,0,20,20' source='0,0,10,10' corner='2,2,2,2' fade='200'
// Unknown keys are kept out; a value without its closing quote ends the descriptor.
struct TDrawInfo {
  std::string sDrawString;  // the text it was parsed from
  std::string sImageName;   // "file"
  std::string sResType;     // "restype"
  gfx::Rect rcDest;         // "dest"
  gfx::Rect rcSource;       // "source"
  gfx::Rect rcCorner;       // "corner"
  gfx::Color dwMask = 0;    // "mask"
  uint8_t uFade = 255;      // "fade"
  bool bHole = false;       // "hole"
  bool bTiledX = false;     // "xtiled"
  bool bTiledY = false;     // "ytiled"
  bool bHSL = false;        // "hsl"
  gfx::Size szImage;        // "size"
  std::string sAlign;       // "align": "left|center|right" and "top|vcenter|bottom" joined by '|'
  gfx::Rect rcPadding;      // "padding"
  bool bUseSvg = false;     // "usesvg", or a file name ending in ".svg"
  bool bUseSvgSrcSize = false;  // "usesvgsrcsize"
  bool bNoDpi = false;          // "nodpi"

  static TDrawInfo Parse(std::string_view descriptor);
};

}  // namespace ui
