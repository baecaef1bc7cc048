// The command lines of the panel (with its switch rules) and of the stand-in service. The input is
// an argument vector, arguments separated by NUL bytes (the first is the program). Beyond not
// crashing:
//   - the panel's parse is complete: writing its switches and arguments back as a command line
//     ("--name=value"..., "--", arguments...) parses to the same switches and arguments, and every
//     switch is found whatever the case of its name;
//   - an accepted service command line lies within what the service can use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/commandline.h"
#include "base/stringutil.h"
#include "entrance/switchrules.h"
#include "fuzzcheck.h"
#include "programidentity.h"
#include "sandboxoptions.h"

namespace {

std::string ToUpperASCII(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

void CheckPanelCommandLine(const std::vector<std::string>& argv) {
  base::CommandLine command_line(argv);
  std::vector<std::string> written = {command_line.program()};
  for (const std::string& name : command_line.switch_names()) {
    Check(name == base::ToLowerASCII(name));
    Check(command_line.HasSwitch(name) && command_line.HasSwitch(ToUpperASCII(name)));
    const std::string value = command_line.GetSwitchValue(name);
    const std::string ascii = command_line.GetSwitchValueASCII(name);
    Check(ascii.empty() || ascii == value);
    for (unsigned char c : ascii)
      Check(c < 0x80);
    written.push_back("--" + name + "=" + value);
  }
  written.push_back("--");
  written.insert(written.end(), command_line.args().begin(), command_line.args().end());

  base::CommandLine again(written);
  Check(again.program() == command_line.program());
  Check(again.switch_names() == command_line.switch_names());
  Check(again.args() == command_line.args());
  for (const std::string& name : command_line.switch_names())
    Check(again.GetSwitchValue(name) == command_line.GetSwitchValue(name));

  // The program's own switch rules.
  for (const std::string& name : command_line.switch_names())
    (void)IsKnownSwitch(name);
  for (const char* name : {kSwitchEnableTestEnvironment, kSwitchEnableHttpProxy, kSwitchDumpLayout,
                           kSwitchHelp, kSwitchVersion})
    Check(IsKnownSwitch(name));
  if (std::optional<int> percent = DumpLayoutPercent(command_line))
    Check(*percent >= 100 && *percent <= 200);
}

void CheckServiceCommandLine(const std::vector<std::string>& argv) {
  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  sandbox::SandboxOptions options;
  std::string error;
  if (!sandbox::ParseCommandLine(args, &options, &error)) {
    Check(!error.empty());
    return;
  }
  Check(options.port >= 0 && options.port <= 65535);
  Check(options.restart_seconds >= 0);
  Check(!options.host.empty() && !options.data_dir.empty());
  Check(options.allow_non_loopback || sandbox::IsLoopbackHost(options.host));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> argv;
  while (!input.empty() && argv.size() < 64) {
    size_t nul = input.find('\0');
    argv.emplace_back(input.substr(0, nul));
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  }
  CheckPanelCommandLine(argv);
  CheckServiceCommandLine(argv);
  return 0;
}
