/*
 * Checks switch names against a fixed list and reads the scale for --dump-layout, giving nothing
 * for any text that is not a whole number from 100 to 200.
 */
#include "entrance/switchrules.h"

#include <charconv>
#include <string>

#include "base/commandline.h"
#include "programidentity.h"

bool IsKnownSwitch(std::string_view name) {
  static const char* const kKnown[] = {kSwitchEnableTestEnvironment, kSwitchEnableHttpProxy,
                                       kSwitchDumpLayout, kSwitchHelp, kSwitchVersion,
                                       // GTK's and GDK's standard options, taken out by gtk_init.
                                       "display", "class", "name", "gtk-module", "g-fatal-warnings",
                                       "gtk-debug", "gtk-no-debug", "gdk-debug", "gdk-no-debug"};
  for (const char* known : kKnown) {
    if (name == known)
      return true;
  }
  return false;
}

std::optional<int> DumpLayoutPercent(const base::CommandLine& command_line) {
  std::string scale = command_line.GetSwitchValueASCII(kSwitchDumpLayout);
  // With no switch value, the first positional argument is used; with neither, the scale is 100.
  if (scale.empty() && !command_line.args().empty())
    scale = command_line.args().front();
  if (scale.empty())
    return 100;
  // The whole text is the number: "4294967396" must not wrap around to 100, nor "150x" pass.
  int percent = 0;
  auto [end, error] = std::from_chars(scale.data(), scale.data() + scale.size(), percent);
  // from_chars reports an error for a value beyond int and stops early on trailing characters;
  // "250" parses but fails the range check.
  if (error != std::errc() || end != scale.data() + scale.size() || percent < 100 || percent > 200)
    return std::nullopt;
  return percent;
}
