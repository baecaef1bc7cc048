// The panel's command-line rules: the switches it accepts and the scale of --dump-layout.
#include "entrance/switchrules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/commandline.h"

namespace {

// Names match exactly and by case. An empty name, a longer or shorter spelling, a different case,
// or a name carrying "=" is unknown.
TEST(SwitchRulesTest, KnowsItsOwnAndGtksSwitchesOnly) {
  for (const char* name : {"enable-test-environment", "enable-http-proxy", "dump-layout", "help",
                           "version", "display", "gtk-module"})
    EXPECT_TRUE(IsKnownSwitch(name)) << name;
  for (const char* name : {"", "helpx", "Help", "enable-test", "dump-layout="})
    EXPECT_FALSE(IsKnownSwitch(name)) << name;
}

TEST(SwitchRulesTest, DumpLayoutScaleIsAWholeNumberFrom100To200) {
  // A bare --dump-layout means 100. A value may follow "=" or come as the next argument, and only
  // plain digits from 100 to 200 inclusive are taken, so a sign, a blank, trailing text or an
  // out-of-range number gives no scale.
  const std::pair<std::vector<std::string>, std::optional<int>> kCases[] = {
      {{"quillor", "--dump-layout"}, 100},
      {{"quillor", "--dump-layout=150"}, 150},
      {{"quillor", "--dump-layout", "200"}, 200},
      {{"quillor", "--dump-layout=99"}, std::nullopt},
      {{"quillor", "--dump-layout=201"}, std::nullopt},
      // Would wrap around to 100 when narrowed to an int.
      {{"quillor", "--dump-layout=4294967396"}, std::nullopt},
      {{"quillor", "--dump-layout=150x"}, std::nullopt},
      {{"quillor", "--dump-layout= 150"}, std::nullopt},
      {{"quillor", "--dump-layout=-150"}, std::nullopt},
  };
  for (const auto& [argv, percent] : kCases) {
    SCOPED_TRACE(argv.back());
    EXPECT_EQ(DumpLayoutPercent(base::CommandLine(argv)), percent);
  }
}

}  // namespace
