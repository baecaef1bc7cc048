/*
 * Table-driven checks of base::CommandLine parsing: switch prefixes, case handling, values, the --
 * terminator and the program name.
 */
#include "base/commandline.h"

#include <gtest/gtest.h>

namespace {

struct SwitchCase {
  std::vector<std::string> argv;
  const char* name;
  bool present;
  const char* value;
};

// The table shows that the --, - and / prefixes all mark switches, names match without case, only
// the first = splits off a value, a repeated switch keeps its last value, -- ends switch parsing,
// and argv[0] is never a switch.
TEST(CommandLineTest, SwitchRules) {
  const SwitchCase cases[] = {
      {{"prog", "--enable-test-environment"}, "enable-test-environment", true, ""},
      {{"prog", "-enable-test-environment"}, "enable-test-environment", true, ""},
      {{"prog", "/enable-test-environment"}, "enable-test-environment", true, ""},
      {{"prog", "--ENABLE-Test-Environment"}, "enable-test-environment", true, ""},
      {{"prog", "--enable-test-environment=no"}, "Enable-Test-Environment", true, "no"},
      {{"prog", "--", "--enable-test-environment"}, "enable-test-environment", false, ""},
      {{"prog", "--enable-http-proxy"}, "enable-http-proxy", true, ""},
      {{"prog", "--enable-http-proxy="}, "enable-http-proxy", true, ""},
      {{"prog", "--enable-http-proxy=127.0.0.1:8080"}, "enable-http-proxy", true, "127.0.0.1:8080"},
      {{"prog", "--enable-http-proxy=a=b"}, "enable-http-proxy", true, "a=b"},
      {{"prog", "--x=1", "--x=2"}, "x", true, "2"},
      {{"prog", "plain", "-"}, "", false, ""},
      {{"--not-a-switch-as-program"}, "not-a-switch-as-program", false, ""},
  };
  for (const SwitchCase& c : cases) {
    base::CommandLine line(c.argv);
    // Failures are labelled with the last argument to tell the cases apart.
    std::string shown = c.argv.back();
    EXPECT_EQ(line.HasSwitch(c.name), c.present) << shown;
    EXPECT_EQ(line.GetSwitchValue(c.name), c.value) << shown;
  }
}

// GetSwitchValue returns the raw UTF-8 bytes, while GetSwitchValueASCII returns empty for a value
// with non-ASCII bytes.
TEST(CommandLineTest, NonAsciiValueCountsAsEmptyForAsciiReaders) {
  base::CommandLine line({"prog", "--enable-http-proxy=h\xC3\xA9st:1"});
  EXPECT_EQ(line.GetSwitchValue("enable-http-proxy"), "h\xC3\xA9st:1");
  EXPECT_EQ(line.GetSwitchValueASCII("enable-http-proxy"), "");
}

TEST(CommandLineTest, ArgumentsAfterDoubleDashStayArguments) {
  base::CommandLine line({"prog", "a", "--", "--b", "/c"});
  // args() drops the -- itself and keeps later entries verbatim; program() is argv[0].
  EXPECT_EQ(line.args(), (std::vector<std::string>{"a", "--b", "/c"}));
  EXPECT_EQ(line.program(), "prog");
}

}  // namespace
