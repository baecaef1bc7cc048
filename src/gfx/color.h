/*
 * Packs and unpacks 0xAARRGGBB colours, masking each channel to its low eight bits, so
 * ColorARGB(0x1ff, 0, 0, 0) gives alpha 0xff.
 */
#pragma once

#include <cstdint>

namespace gfx {

// A colour as 0xAARRGGBB, not premultiplied.
using Color = uint32_t;

constexpr uint8_t ColorA(Color c) { return static_cast<uint8_t>(c >> 24); }
constexpr uint8_t ColorR(Color c) { return static_cast<uint8_t>(c >> 16); }
constexpr uint8_t ColorG(Color c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t ColorB(Color c) { return static_cast<uint8_t>(c); }
constexpr Color ColorARGB(unsigned a, unsigned r, unsigned g, unsigned b) {
  return (Color(a & 0xff) << 24) | (Color(r & 0xff) << 16) | (Color(g & 0xff) << 8) |
         Color(b & 0xff);
}
// Swaps only alpha and leaves RGB unpremultiplied: ColorWithAlpha(0x80FF0000, 0xFF) gives
// 0xFFFF0000.
constexpr Color ColorWithAlpha(Color c, unsigned a) {
  return (c & 0x00ffffffu) | (Color(a & 0xff) << 24);
}

}  // namespace gfx
