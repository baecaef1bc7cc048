#pragma once

#include <cstdint>

// How loaded the server is, by its memory use in percent: the window's status badge and the
// command line's status share these levels.
struct ServerLoadLevel {
  const char* name;     // "normal", "warning" or "error"
  const char* image;    // the status picture left of the text
  const char* text_id;  // the text, formatted with the percentage
  uint32_t color;       // ARGB, of the text and the badge behind it
};
// Normal up to 60 (negative numbers included), warning 61 to 84, error from 85.
ServerLoadLevel ServerLoadLevelFor(int percent);
