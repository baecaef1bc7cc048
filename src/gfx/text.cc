/*
 * Holds the platform-independent part of text layout: stepping a caret over whole UTF-8 characters
 * using only the bytes in text_, and measuring text by building a TextLayout from the format
 * flags.
 */
#include "gfx/text.h"

#include <algorithm>

namespace gfx {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The length of the sequence a lead byte starts (the text is valid UTF-8).
size_t SequenceLength(char lead) {
  auto c = static_cast<unsigned char>(lead);
  // For example, lead byte 0xE4 starts a 3-byte sequence, and 0xF0 starts a 4-byte one.
  return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
}

}  // namespace

size_t TextLayout::NextIndex(size_t index) const {
  if (index >= text_.size())
    return text_.size();
  // The clamp keeps a sequence cut short at the end from stepping past text_.size().
  return std::min(index + SequenceLength(text_[index]), text_.size());
}

size_t TextLayout::PrevIndex(size_t index) const {
  if (index == 0)
    return 0;
  index = std::min(index, text_.size());
  // Steps back over continuation bytes: for "é" (C3 A9), index 2 goes to 1, which is a
  // continuation byte, then to 0.
  do {
    --index;
  } while (index > 0 && IsContinuationByte(text_[index]));
  return index;
}

SizeF MeasureText(std::string_view text, const Font& font, float width, unsigned format) {
  bool single = format & text_format::kSingleLine;
  // Wrapping needs several lines allowed, kWordBreak and a positive width; otherwise the layout
  // gets -1, which means no limit.
  bool wrap = !single && (format & text_format::kWordBreak) && width > 0;
  TextLayout layout(text, font, wrap ? width : -1, wrap, false, text_format::kLeft);
  return {layout.width(), layout.height()};
}

}  // namespace gfx
