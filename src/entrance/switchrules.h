#pragma once

#include <optional>
#include <string_view>

namespace base {
class CommandLine;
}

// The panel's own rules for its command line (the switches are named in programidentity.h).

// Whether the program or GTK reads a switch of this (lower-case) name; any other is a mistake the
// user should hear about.
bool IsKnownSwitch(std::string_view name);

// The scale `--dump-layout[=PERCENT]` asks for: the switch's value, else the first argument, else
// 100. Nothing when that is not a whole number from 100 to 200.
std::optional<int> DumpLayoutPercent(const base::CommandLine& command_line);
