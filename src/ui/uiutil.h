#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/color.h"
#include "gfx/geometry.h"

namespace ui {

// Layout attribute values. Numbers parse as far as they go (missing parts are 0); nothing fails.

// "#AARRGGBB" (leading blanks and the "#" optional), or, when the text holds "%", "#RRGGBB NN%"
// with alpha = NN * 255 / 100. So "#4650F0 90%" is 0xE54650F0 and "#4650F0" alone is transparent.
gfx::Color ParseColor(std::string_view text);

// A leading integer ("12px" gives 12, "x" gives 0); `end` receives the rest.
long ParseLong(std::string_view text, std::string_view* rest = nullptr);
double ParseDouble(std::string_view text, std::string_view* rest = nullptr);
// ParseLong and ParseDouble in the types setters take.
int ParseInt(std::string_view text);
float ParseFloat(std::string_view text);
// Integers separated by single characters: "1,2,3,4". Missing ones are 0.
std::vector<long> ParseLongs(std::string_view text, size_t count);
gfx::Rect ParseRect(std::string_view text);
gfx::Size ParseSize(std::string_view text);
// Floats separated by single characters.
std::vector<double> ParseDoubles(std::string_view text, size_t count);
bool ParseBool(std::string_view text);  // exactly "true"

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLower(std::string_view s);

}  // namespace ui
